<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
  <context>
    <name>Velmora</name>
    <message>
      <source> and 27.</source>
      <translation> 和 27。</translation>
    </message>
    <message>
      <source> because </source>
      <translation>，原因是</translation>
    </message>
    <message>
      <source> couldn’t be created</source>
      <translation>无法创建</translation>
    </message>
    <message>
      <source> couldn’t be opened</source>
      <translation>无法打开</translation>
    </message>
    <message>
      <source> couldn’t be saved</source>
      <translation>无法保存</translation>
    </message>
    <message>
      <source> frames, </source>
      <translation> 帧，</translation>
    </message>
    <message>
      <source> frames, which exceeds the current timeline limit.</source>
      <translation> 帧，超出了当前时间轴的上限。</translation>
    </message>
    <message>
      <source> holds a manifest larger than 4 MiB, which Velmora can’t check, so the project wasn’t saved over it. Choose another name.</source>
      <translation>的清单大于 4 MiB，Velmora 无法检查，因此没有覆盖保存该项目。请选择其他名称。</translation>
    </message>
    <message>
      <source> in the preview</source>
      <translation>（在预览中）</translation>
    </message>
    <message>
      <source> is a file that isn’t a Velmora project, so the project wasn’t saved over it. Choose another name.</source>
      <translation>是一个不属于 Velmora 项目的文件，因此项目未覆盖保存到它上面。请选择其他名称。</translation>
    </message>
    <message>
      <source> is a folder that isn’t a Velmora project, so the project wasn’t saved over it. Choose another name.</source>
      <translation>是一个不属于 Velmora 项目的文件夹，因此项目未覆盖保存到它上面。请选择其他名称。</translation>
    </message>
    <message>
      <source> is a link to a file that isn’t a Velmora project, so the project wasn’t saved there. Choose another name.</source>
      <translation>是指向非 Velmora 项目文件的链接，因此项目未保存到那里。请选择其他名称。</translation>
    </message>
    <message>
      <source> is a link to a folder that isn’t a Velmora project, so the project wasn’t saved there. Choose another name.</source>
      <translation>是指向非 Velmora 项目文件夹的链接，因此项目未保存到那里。请选择其他名称。</translation>
    </message>
    <message>
      <source> is a link to an item that doesn’t exist, so the project wasn’t saved. Choose another name.</source>
      <translation>是指向不存在项目的链接，因此项目未保存。请选择其他名称。</translation>
    </message>
    <message>
      <source> is being opened elsewhere, by another window or program. Try again in a moment.</source>
      <translation>正在别处（另一个窗口或程序）打开。请稍后再试。</translation>
    </message>
    <message>
      <source> is being saved elsewhere, by another window or program. Try again when that save has finished.</source>
      <translation>正在别处（另一个窗口或程序）保存。请在该保存完成后再试。</translation>
    </message>
    <message>
      <source> layers, and fewer when their names are long.</source>
      <translation> 个图层，名称较长时会更少。</translation>
    </message>
    <message>
      <source> megapixels across all exported frames, and 512 MiB of encoded data. Reduce the export size or frame count.</source>
      <translation> 百万像素（所有导出帧合计）和 512 MiB 的编码数据。请减小导出尺寸或帧数。</translation>
    </message>
    <message>
      <source> megapixels and </source>
      <translation> 百万像素和 </translation>
    </message>
    <message>
      <source> only in case, is being saved elsewhere, by another window or program. Try again when that save has finished.</source>
      <translation>仅大小写不同）正在别处（另一个窗口或程序）保存。请在该保存完成后再试。</translation>
    </message>
    <message>
      <source> pixels per side.</source>
      <translation> 像素每边。</translation>
    </message>
    <message>
      <source> to its defaults</source>
      <translation>为默认值</translation>
    </message>
    <message>
      <source> uncompressed RGBA canvas</source>
      <translation> 未压缩 RGBA 画布</translation>
    </message>
    <message>
      <source> · %1 DPI: %2 × %3 pixels</source>
      <translation> · %1 DPI：%2 × %3 像素</translation>
    </message>
    <message>
      <source>%1 %2</source>
      <translation>%1 %2</translation>
    </message>
    <message>
      <source>%1 %2 is now available — you have %3. Would you like to download it now?</source>
      <translation>%1 %2 现已推出 — 你的版本是 %3。要立即下载吗？</translation>
    </message>
    <message>
      <source>%1 %2 is ready to install — you have %3.</source>
      <translation>%1 %2 已可安装 — 你的版本是 %3。</translation>
    </message>
    <message>
      <source>%1 GB</source>
      <translation>%1 GB</translation>
    </message>
    <message>
      <source>%1 KB</source>
      <translation>%1 KB</translation>
    </message>
    <message>
      <source>%1 MB</source>
      <translation>%1 MB</translation>
    </message>
    <message>
      <source>%1 Selection</source>
      <translation>%1选区</translation>
    </message>
    <message>
      <source>%1 by 10</source>
      <translation>%1（步长 10）</translation>
    </message>
    <message>
      <source>%1 bytes</source>
      <translation>%1 字节</translation>
    </message>
    <message>
      <source>%1 color</source>
      <translation>%1颜色</translation>
    </message>
    <message>
      <source>%1 copy</source>
      <translation>%1 拷贝</translation>
    </message>
    <message>
      <source>%1 degrees</source>
      <translation>%1 度</translation>
    </message>
    <message>
      <source>%1 effect</source>
      <translation>%1效果</translation>
    </message>
    <message>
      <source>%1 frames</source>
      <translation>%1 帧</translation>
    </message>
    <message>
      <source>%1 is assigned to both %2 and %3.</source>
      <translation>%1 同时分配给了 %2 和 %3。</translation>
    </message>
    <message>
      <source>%1 is reserved by the system.</source>
      <translation>%1 已被系统保留。</translation>
    </message>
    <message>
      <source>%1 layers beyond what a project can hold were not imported, from this one up.</source>
      <translation>超出项目容量的 %1 个图层（从这一个往上）没有导入。</translation>
    </message>
    <message>
      <source>%1 layers have nothing to export</source>
      <translation>%1 个图层没有可导出的内容</translation>
    </message>
    <message>
      <source>%1 more tabs</source>
      <translation>另外 %1 个标签页</translation>
    </message>
    <message>
      <source>%1 ms · %2 fps</source>
      <translation>%1 毫秒 · %2 帧/秒</translation>
    </message>
    <message>
      <source>%1 of these files already exist in “%2”. Replace them?</source>
      <translation>其中 %1 个文件已存在于“%2”中。要替换它们吗？</translation>
    </message>
    <message>
      <source>%1 s</source>
      <translation>%1 秒</translation>
    </message>
    <message>
      <source>%1 × %2 in at %3 DPI</source>
      <translation>%1 × %2 英寸，%3 DPI</translation>
    </message>
    <message>
      <source>%1 × %2 px</source>
      <translation>%1 × %2 像素</translation>
    </message>
    <message>
      <source>%1. Double-click to reset.</source>
      <translation>%1。双击可复位。</translation>
    </message>
    <message>
      <source>%1°  %2</source>
      <translation>%1°  %2</translation>
    </message>
    <message>
      <source>(Multiple)</source>
      <translation>（多个）</translation>
    </message>
    <message>
      <source>, EXR to keep light brighter than white</source>
      <translation>，EXR 可保留比白色更亮的光</translation>
    </message>
    <message>
      <source>, and Channel Pack for game textures</source>
      <translation>，以及用于游戏纹理的通道打包</translation>
    </message>
    <message>
      <source>, whose name differs from </source>
      <translation>（其名称与</translation>
    </message>
    <message>
      <source>-megapixel document budget or </source>
      <translation> 百万像素的文档预算或 </translation>
    </message>
    <message>
      <source>-megapixel document budget.</source>
      <translation>百万像素文档预算。</translation>
    </message>
    <message>
      <source>-megapixel document limit.</source>
      <translation> 百万像素的文档上限。</translation>
    </message>
    <message>
      <source>-pixel side limit.</source>
      <translation> 像素的边长上限。</translation>
    </message>
    <message>
      <source>. This app supports versions 1–</source>
      <translation>。此应用支持的版本为 1–</translation>
    </message>
    <message>
      <source>1 byte</source>
      <translation>1 字节</translation>
    </message>
    <message>
      <source>1 frame</source>
      <translation>1 帧</translation>
    </message>
    <message>
      <source>1 frame · Still canvas</source>
      <translation>1 帧 · 静态画布</translation>
    </message>
    <message>
      <source>1 more tab</source>
      <translation>另外 1 个标签页</translation>
    </message>
    <message>
      <source>100%</source>
      <translation>100%</translation>
    </message>
    <message>
      <source>16 bits per channel</source>
      <translation>每通道 16 位</translation>
    </message>
    <message>
      <source>16-Bit</source>
      <translation>16 位</translation>
    </message>
    <message>
      <source>16-bit layer: keeps 16 bits a channel</source>
      <translation>16 位图层：每通道保留 16 位</translation>
    </message>
    <message>
      <source>16:9</source>
      <translation>16:9</translation>
    </message>
    <message>
      <source>1:1</source>
      <translation>1:1</translation>
    </message>
    <message>
      <source>2.39:1</source>
      <translation>2.39:1</translation>
    </message>
    <message>
      <source>3 by 3 Average</source>
      <translation>3×3 平均</translation>
    </message>
    <message>
      <source>3:4</source>
      <translation>3:4</translation>
    </message>
    <message>
      <source>4:3</source>
      <translation>4:3</translation>
    </message>
    <message>
      <source>5 by 5 Average</source>
      <translation>5×5 平均</translation>
    </message>
    <message>
      <source>9:16</source>
      <translation>9:16</translation>
    </message>
    <message>
      <source>A copy of the project was kept</source>
      <translation>已保留项目的副本</translation>
    </message>
    <message>
      <source>A layer of this Photoshop file has %1 channels; a layer can have at most 56.</source>
      <translation>此 Photoshop 文件的一个图层有 %1 个通道；一个图层最多可有 56 个通道。</translation>
    </message>
    <message>
      <source>A layer with no visible pixels, such as an adjustment layer, isn’t saved as a PNG.</source>
      <translation>没有可见像素的图层（例如调整图层）不会存储为 PNG。</translation>
    </message>
    <message>
      <source>A little stronger than Version 1. The sliders below still fall well short of the current look.</source>
      <translation>比版本 1 稍强。下方滑块仍远未达到当前效果。</translation>
    </message>
    <message>
      <source>A new version of %1 is available!</source>
      <translation>%1 有新版本可用！</translation>
    </message>
    <message>
      <source>A new version of Velmora is available!</source>
      <translation>Velmora 有新版本可用！</translation>
    </message>
    <message>
      <source>A project holds at most 10,000 layers, folders included.</source>
      <translation>一个项目最多容纳 10,000 个图层（包括文件夹）。</translation>
    </message>
    <message>
      <source>A project keeps a layer’s name in at most 16,384 bytes of text, and this name would need more.</source>
      <translation>项目最多用 16,384 字节的文本保存一个图层的名称，而这个名称需要更多空间。</translation>
    </message>
    <message>
      <source>A project keeps its layers’ settings (names, text, curves, effects) in at most 4 MiB, and these layers would need more.</source>
      <translation>项目最多用 4 MiB 保存其图层的设置（名称、文本、曲线、效果），而这些图层需要更多空间。</translation>
    </message>
    <message>
      <source>A project keeps layers within 1,000,000 pixels of the canvas.</source>
      <translation>项目中的图层必须位于画布 1,000,000 像素范围以内。</translation>
    </message>
    <message>
      <source>A project nests folders at most 64 deep.</source>
      <translation>项目中的文件夹最多嵌套 64 层。</translation>
    </message>
    <message>
      <source>A save of “%1” was interrupted before it finished. The project was restored as it was before that save.</source>
      <translation>“%1”的保存在完成前被中断。项目已恢复为保存前的状态。</translation>
    </message>
    <message>
      <source>A save of “%1” was interrupted, and the project as it was before that save is kept beside it as “%2”. What stands at “%1” now came from elsewhere, so Velmora opened it and left that copy as it was.</source>
      <translation>对“%1”的一次保存被中断，保存前的项目以“%2”保留在旁边。现在位于“%1”的内容来自别处，因此 Velmora 打开了它，并保持该副本原样。</translation>
    </message>
    <message>
      <source>A subdivision every %1 pixels.</source>
      <translation>每 %1 像素一个细分。</translation>
    </message>
    <message>
      <source>ASCII</source>
      <translation>ASCII</translation>
    </message>
    <message>
      <source>Actual Pixels</source>
      <translation>实际像素</translation>
    </message>
    <message>
      <source>Actual pixels (Ctrl+1)</source>
      <translation>实际像素 (Ctrl+1)</translation>
    </message>
    <message>
      <source>Add</source>
      <translation>添加</translation>
    </message>
    <message>
      <source>Add %1</source>
      <translation>添加%1</translation>
    </message>
    <message>
      <source>Add Color</source>
      <translation>添加颜色</translation>
    </message>
    <message>
      <source>Add Hide-All Mask</source>
      <translation>添加全部隐藏蒙版</translation>
    </message>
    <message>
      <source>Add Light</source>
      <translation>添加光源</translation>
    </message>
    <message>
      <source>Add Mask</source>
      <translation>添加蒙版</translation>
    </message>
    <message>
      <source>Add Noise</source>
      <translation>添加杂色</translation>
    </message>
    <message>
      <source>Add Noise…</source>
      <translation>添加杂色…</translation>
    </message>
    <message>
      <source>Add Reveal-All Mask</source>
      <translation>添加全部显示蒙版</translation>
    </message>
    <message>
      <source>Add layer effect</source>
      <translation>添加图层效果</translation>
    </message>
    <message>
      <source>Add layer mask</source>
      <translation>添加图层蒙版</translation>
    </message>
    <message>
      <source>Add layer mask (Alt-click for a black mask)</source>
      <translation>添加图层蒙版（按住 Alt 点按添加黑色蒙版）</translation>
    </message>
    <message>
      <source>Add layer mask revealing the selection (Alt-click to hide it)</source>
      <translation>添加显示选区的图层蒙版（按住 Alt 点按则隐藏选区）</translation>
    </message>
    <message>
      <source>Add to %1</source>
      <translation>添加到%1</translation>
    </message>
    <message>
      <source>Adds film grain, strongest in the middle tones.</source>
      <translation>添加胶片颗粒，在中间调最明显。</translation>
    </message>
    <message>
      <source>Adds green or magenta to the darkest tones.</source>
      <translation>为最暗的色调添加绿色或洋红色。</translation>
    </message>
    <message>
      <source>Adds or softens contrast along broader shapes.</source>
      <translation>增强或柔化较大形状边缘的对比度。</translation>
    </message>
    <message>
      <source>Adds or softens small detail.</source>
      <translation>增强或柔化细小细节。</translation>
    </message>
    <message>
      <source>Adjustment parameters may not match Photoshop exactly.</source>
      <translation>调整参数可能与 Photoshop 不完全一致。</translation>
    </message>
    <message>
      <source>Adjustment · Double-click to edit</source>
      <translation>调整 · 连按以编辑</translation>
    </message>
    <message>
      <source>Adjustments</source>
      <translation>调整</translation>
    </message>
    <message>
      <source>Adjusts the bright parts of the picture. Hold Alt to see clipped highlights.</source>
      <translation>调整图片的明亮部分。按住 Alt 可查看修剪的高光。</translation>
    </message>
    <message>
      <source>Adjusts the dark parts of the picture. Hold Alt to see clipped shadows.</source>
      <translation>调整图片的暗部。按住 Alt 可查看修剪的阴影。</translation>
    </message>
    <message>
      <source>Advanced</source>
      <translation>高级</translation>
    </message>
    <message>
      <source>Align</source>
      <translation>对齐</translation>
    </message>
    <message>
      <source>Align %1</source>
      <translation>对齐%1</translation>
    </message>
    <message>
      <source>Align center</source>
      <translation>居中对齐</translation>
    </message>
    <message>
      <source>Align left</source>
      <translation>左对齐</translation>
    </message>
    <message>
      <source>Align right</source>
      <translation>右对齐</translation>
    </message>
    <message>
      <source>Aligned</source>
      <translation>对齐</translation>
    </message>
    <message>
      <source>All</source>
      <translation>全部</translation>
    </message>
    <message>
      <source>All Files</source>
      <translation>所有文件</translation>
    </message>
    <message>
      <source>All Layers</source>
      <translation>所有图层</translation>
    </message>
    <message>
      <source>Alt</source>
      <translation>Alt</translation>
    </message>
    <message>
      <source>Alt temporarily selects the eyedropper in painting tools. Shift constrains shapes/movement or adds to a selection; Alt subtracts from selections or draws from center. Ctrl-drag moves selected pixels; Ctrl-Alt-drag copies them. Alt-drag duplicates layers/folders/effects; Alt-click at a layer boundary toggles clipping. Ctrl-click a thumbnail loads its selection. Meta bypasses snapping. Right-drag adjusts brush size. Modifier-and-mouse gestures are fixed.</source>
      <translation>在绘画工具中按住 Alt 可临时切换到吸管。Shift 约束形状/移动或添加到选区；Alt 从选区中减去或从中心绘制。按住 Ctrl 拖移可移动所选像素；Ctrl-Alt 拖移可拷贝它们。Alt 拖移可复制图层/文件夹/效果；在图层边界处按住 Alt 点按可切换剪贴。按住 Ctrl 点按缩览图可载入其选区。Meta 可绕过对齐。右键拖移可调整画笔大小。修饰键与鼠标组合的手势是固定的。</translation>
    </message>
    <message>
      <source>Alt-click to set the source</source>
      <translation>按住 Alt 点按以设置来源</translation>
    </message>
    <message>
      <source>Alt-click to set the source · Drag to clone · [ ] size · Shift-[ ] hardness · 1–0 opacity · Space to pan</source>
      <translation>按住 Alt 点按设置源 · 拖移以仿制 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 不透明度 · 空格键平移</translation>
    </message>
    <message>
      <source>Alt-click where Clone Stamp should copy from first.</source>
      <translation>请先按住 Alt 点按仿制图章要拷贝的位置。</translation>
    </message>
    <message>
      <source>Amount</source>
      <translation>数量</translation>
    </message>
    <message>
      <source>An image could not be saved. The previous project has not been replaced.</source>
      <translation>有一张图像无法保存。之前的项目未被替换。</translation>
    </message>
    <message>
      <source>An image inside the project is missing or damaged. The current document has not been replaced.</source>
      <translation>项目中的某张图像缺失或已损坏。当前文档未被替换。</translation>
    </message>
    <message>
      <source>An unknown error occurred.</source>
      <translation>发生未知错误。</translation>
    </message>
    <message>
      <source>Analyze the active layer only, or every visible layer as shown</source>
      <translation>仅分析当前图层，或按显示效果分析所有可见图层</translation>
    </message>
    <message>
      <source>Anamorphic Flare</source>
      <translation>变形光晕</translation>
    </message>
    <message>
      <source>Anchor</source>
      <translation>锚点</translation>
    </message>
    <message>
      <source>Angle</source>
      <translation>角度</translation>
    </message>
    <message>
      <source>Animated GIF: select it to show its frames under the canvas</source>
      <translation>动画 GIF：选中它以在画布下方显示其帧</translation>
    </message>
    <message>
      <source>Animation export supports up to </source>
      <translation>动画导出最多支持 </translation>
    </message>
    <message>
      <source>Another app changed this project. You can revert to the version on disk, losing your unsaved changes, or keep what you have.</source>
      <translation>另一个应用更改了此项目。你可以恢复到磁盘上的版本（未保存的更改将丢失），或保留当前内容。</translation>
    </message>
    <message>
      <source>Anti-alias</source>
      <translation>消除锯齿</translation>
    </message>
    <message>
      <source>Applies generic profile strength when camera metadata is not available.</source>
      <translation>在没有相机元数据时应用通用的配置文件强度。</translation>
    </message>
    <message>
      <source>Apply</source>
      <translation>应用</translation>
    </message>
    <message>
      <source>Apply Crop</source>
      <translation>应用裁剪</translation>
    </message>
    <message>
      <source>Apply current canvas operation</source>
      <translation>应用当前画布操作</translation>
    </message>
    <message>
      <source>Apply outside this range instead</source>
      <translation>改为应用于此范围之外</translation>
    </message>
    <message>
      <source>Applying…</source>
      <translation>正在应用…</translation>
    </message>
    <message>
      <source>Aquas</source>
      <translation>浅绿色</translation>
    </message>
    <message>
      <source>Aspect</source>
      <translation>长宽比</translation>
    </message>
    <message>
      <source>Atkinson (Classic Mac)</source>
      <translation>Atkinson（经典 Mac）</translation>
    </message>
    <message>
      <source>Auto</source>
      <translation>自动</translation>
    </message>
    <message>
      <source>Auto Select</source>
      <translation>自动选择</translation>
    </message>
    <message>
      <source>Auto balances the average color. Custom follows Temperature and Tint.</source>
      <translation>“自动”平衡平均颜色。“自定”使用色温和色调。</translation>
    </message>
    <message>
      <source>Automatically download and install updates in the future</source>
      <translation>以后自动下载并安装更新</translation>
    </message>
    <message>
      <source>Background</source>
      <translation>背景</translation>
    </message>
    <message>
      <source>Background color</source>
      <translation>背景色</translation>
    </message>
    <message>
      <source>Bake and Delete</source>
      <translation>烘焙并删除</translation>
    </message>
    <message>
      <source>Bake keeps the current masked appearance in the dependent layers’ pixels. Remove Links reveals their pixels. You can undo either choice.</source>
      <translation>“烘焙”会将当前的蒙版外观保留在从属图层的像素中。“移除链接”会显示它们的像素。两种选择都可以撤销。</translation>
    </message>
    <message>
      <source>Balance</source>
      <translation>平衡</translation>
    </message>
    <message>
      <source>Based On</source>
      <translation>基于</translation>
    </message>
    <message>
      <source>Basic</source>
      <translation>基本</translation>
    </message>
    <message>
      <source>Basic is quick; Advanced refines the mask against the layer's own detail, for hair and fur</source>
      <translation>“基本”速度快；“高级”会依据图层自身的细节细化蒙版，适合头发和毛发</translation>
    </message>
    <message>
      <source>Bayer 2 × 2</source>
      <translation>Bayer 2 × 2</translation>
    </message>
    <message>
      <source>Bayer 4 × 4</source>
      <translation>Bayer 4 × 4</translation>
    </message>
    <message>
      <source>Bayer 8 × 8</source>
      <translation>Bayer 8 × 8</translation>
    </message>
    <message>
      <source>Black</source>
      <translation>黑色</translation>
    </message>
    <message>
      <source>Black &amp; White</source>
      <translation>黑白</translation>
    </message>
    <message>
      <source>Black &amp; White…</source>
      <translation>黑白…</translation>
    </message>
    <message>
      <source>Black Level</source>
      <translation>黑电平</translation>
    </message>
    <message>
      <source>Black canvas</source>
      <translation>黑色画布</translation>
    </message>
    <message>
      <source>Black · Hide</source>
      <translation>黑色 · 隐藏</translation>
    </message>
    <message>
      <source>Blacks</source>
      <translation>黑色</translation>
    </message>
    <message>
      <source>Blend</source>
      <translation>混合</translation>
    </message>
    <message>
      <source>Blend mode</source>
      <translation>混合模式</translation>
    </message>
    <message>
      <source>Blend mode “%1” isn’t supported and will be applied as Normal.</source>
      <translation>不支持混合模式“%1”，将按“正常”应用。</translation>
    </message>
    <message>
      <source>Blend the chosen color into the edges while keeping the center unchanged</source>
      <translation>将所选颜色融入边缘，同时保持中心不变</translation>
    </message>
    <message>
      <source>Blending</source>
      <translation>混合</translation>
    </message>
    <message>
      <source>Bloom</source>
      <translation>泛光</translation>
    </message>
    <message>
      <source>Bloom / Glow</source>
      <translation>泛光/辉光</translation>
    </message>
    <message>
      <source>Bloom / Glow…</source>
      <translation>泛光/辉光…</translation>
    </message>
    <message>
      <source>Blue</source>
      <translation>蓝</translation>
    </message>
    <message>
      <source>Blue Primary</source>
      <translation>蓝原色</translation>
    </message>
    <message>
      <source>Blues</source>
      <translation>蓝色</translation>
    </message>
    <message>
      <source>Blur</source>
      <translation>模糊</translation>
    </message>
    <message>
      <source>Blur / Smudge / Liquify</source>
      <translation>模糊 / 涂抹 / 液化</translation>
    </message>
    <message>
      <source>Blur only the colors, keeping the layer's outline and transparency as they are</source>
      <translation>只模糊颜色，保留图层的轮廓和透明度不变</translation>
    </message>
    <message>
      <source>Bokeh</source>
      <translation>散景</translation>
    </message>
    <message>
      <source>Boost</source>
      <translation>增强</translation>
    </message>
    <message>
      <source>Both Ways</source>
      <translation>双向</translation>
    </message>
    <message>
      <source>Bottom</source>
      <translation>底部</translation>
    </message>
    <message>
      <source>Bottom Edges</source>
      <translation>底边</translation>
    </message>
    <message>
      <source>Bottom Right Pixel Color</source>
      <translation>右下角像素颜色</translation>
    </message>
    <message>
      <source>Bottom center</source>
      <translation>底部居中</translation>
    </message>
    <message>
      <source>Bottom left</source>
      <translation>左下</translation>
    </message>
    <message>
      <source>Bottom right</source>
      <translation>右下</translation>
    </message>
    <message>
      <source>Break the lines into beads where the picture is darker than this, blending into solid lines where it's brighter</source>
      <translation>在画面暗于此值处将线条断成珠点，在较亮处融合为实线</translation>
    </message>
    <message>
      <source>Brightens or darkens the corners to counter lens falloff.</source>
      <translation>提亮或压暗四角以抵消镜头光线衰减。</translation>
    </message>
    <message>
      <source>Brightens or darkens the whole picture, in stops of light. Hold Alt to see clipped highlights.</source>
      <translation>以曝光档为单位提亮或压暗整张图片。按住 Alt 可查看修剪的高光。</translation>
    </message>
    <message>
      <source>Brighter than white kept · Transparency kept</source>
      <translation>保留比白色更亮的部分 · 保留透明度</translation>
    </message>
    <message>
      <source>Brightness</source>
      <translation>亮度</translation>
    </message>
    <message>
      <source>Brightness added by this wheel.</source>
      <translation>此色轮增加的亮度。</translation>
    </message>
    <message>
      <source>Brings back detail in bright areas the camera partly clipped</source>
      <translation>找回相机部分剪切的明亮区域中的细节</translation>
    </message>
    <message>
      <source>Brush</source>
      <translation>画笔</translation>
    </message>
    <message>
      <source>Brush (B) · Eraser (E)</source>
      <translation>画笔 (B) · 橡皮擦 (E)</translation>
    </message>
    <message>
      <source>Brush Stroke</source>
      <translation>画笔描边</translation>
    </message>
    <message>
      <source>Brush tool</source>
      <translation>画笔工具</translation>
    </message>
    <message>
      <source>CMYK</source>
      <translation>CMYK</translation>
    </message>
    <message>
      <source>CMYK Gamut Warning</source>
      <translation>CMYK 色域警告</translation>
    </message>
    <message>
      <source>CMYK Proof</source>
      <translation>CMYK 校样</translation>
    </message>
    <message>
      <source>CMYK Proof Colors</source>
      <translation>CMYK 校样颜色</translation>
    </message>
    <message>
      <source>CMYK writes a printer's inks through the profile in View › CMYK › Profile</source>
      <translation>CMYK 通过“视图 › CMYK › 配置文件”中的配置文件写入打印机油墨</translation>
    </message>
    <message>
      <source>CMYK – %1</source>
      <translation>CMYK – %1</translation>
    </message>
    <message>
      <source>Calibration</source>
      <translation>校准</translation>
    </message>
    <message>
      <source>Camera Raw</source>
      <translation>Camera Raw</translation>
    </message>
    <message>
      <source>Camera Raw Filter…</source>
      <translation>Camera Raw 滤镜…</translation>
    </message>
    <message>
      <source>Camera Raw…</source>
      <translation>Camera Raw…</translation>
    </message>
    <message>
      <source>Cancel</source>
      <translation>取消</translation>
    </message>
    <message>
      <source>Cancel %1</source>
      <translation>取消%1</translation>
    </message>
    <message>
      <source>Cancel current canvas operation</source>
      <translation>取消当前画布操作</translation>
    </message>
    <message>
      <source>Canvas</source>
      <translation>画布</translation>
    </message>
    <message>
      <source>Canvas &amp; Layers</source>
      <translation>画布与图层</translation>
    </message>
    <message>
      <source>Canvas Extension</source>
      <translation>画布扩展</translation>
    </message>
    <message>
      <source>Canvas Size</source>
      <translation>画布大小</translation>
    </message>
    <message>
      <source>Canvas Size…</source>
      <translation>画布大小…</translation>
    </message>
    <message>
      <source>Canvas extension</source>
      <translation>画布扩展</translation>
    </message>
    <message>
      <source>Canvas text</source>
      <translation>画布文字</translation>
    </message>
    <message>
      <source>Cap</source>
      <translation>端点</translation>
    </message>
    <message>
      <source>Cat's Eye</source>
      <translation>猫眼</translation>
    </message>
    <message>
      <source>Cell Size</source>
      <translation>网格大小</translation>
    </message>
    <message>
      <source>Center</source>
      <translation>居中</translation>
    </message>
    <message>
      <source>Centimeters</source>
      <translation>厘米</translation>
    </message>
    <message>
      <source>Change GIF Delays</source>
      <translation>更改 GIF 延迟</translation>
    </message>
    <message>
      <source>Channel</source>
      <translation>通道</translation>
    </message>
    <message>
      <source>Channel Pack</source>
      <translation>通道打包</translation>
    </message>
    <message>
      <source>Characters</source>
      <translation>字符</translation>
    </message>
    <message>
      <source>Check for Updates</source>
      <translation>检查更新</translation>
    </message>
    <message>
      <source>Check for Updates…</source>
      <translation>检查更新…</translation>
    </message>
    <message>
      <source>Check for updates automatically?</source>
      <translation>要自动检查更新吗？</translation>
    </message>
    <message>
      <source>Checking for updates…</source>
      <translation>正在检查更新…</translation>
    </message>
    <message>
      <source>Choke</source>
      <translation>阻塞</translation>
    </message>
    <message>
      <source>Choose a CMYK ICC profile, such as the one your printer gave you</source>
      <translation>选择一个 CMYK ICC 配置文件，例如打印商提供的配置文件</translation>
    </message>
    <message>
      <source>Choose a JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, PDF, or Photoshop (PSD) file.</source>
      <translation>请选择 JPEG、PNG、GIF、HEIC、HEIF、TIFF、WebP、PDF 或 Photoshop (PSD) 文件。</translation>
    </message>
    <message>
      <source>Choose a custom grid color</source>
      <translation>选择自定网格颜色</translation>
    </message>
    <message>
      <source>Choose a folder for the layers’ PNGs.</source>
      <translation>为图层的 PNG 选择一个文件夹。</translation>
    </message>
    <message>
      <source>Choose a single key with optional modifiers.</source>
      <translation>请选择单个按键，可带修饰键。</translation>
    </message>
    <message>
      <source>Choose the dark color</source>
      <translation>选择暗部颜色</translation>
    </message>
    <message>
      <source>Choose the highlights color</source>
      <translation>选取高光颜色</translation>
    </message>
    <message>
      <source>Choose the light color</source>
      <translation>选择亮部颜色</translation>
    </message>
    <message>
      <source>Choose the light's color</source>
      <translation>选择光源颜色</translation>
    </message>
    <message>
      <source>Choose the lines' color</source>
      <translation>选择线条颜色</translation>
    </message>
    <message>
      <source>Choose the screen's color</source>
      <translation>选择屏幕颜色</translation>
    </message>
    <message>
      <source>Choose the shadows color</source>
      <translation>选取阴影颜色</translation>
    </message>
    <message>
      <source>Choose the vignette color</source>
      <translation>选择晕影颜色</translation>
    </message>
    <message>
      <source>Choose this light's color</source>
      <translation>选择此光源的颜色</translation>
    </message>
    <message>
      <source>Chooses how bright an area must be to glow. Has no effect until Glow is raised.</source>
      <translation>选择区域多亮才会发光。提高“光晕”后才有效果。</translation>
    </message>
    <message>
      <source>Chooses how strongly the calibration sliders below are applied. Version 6 is the current default.</source>
      <translation>选择下方校准滑块的作用强度。版本 6 为当前默认值。</translation>
    </message>
    <message>
      <source>Clarity</source>
      <translation>清晰度</translation>
    </message>
    <message>
      <source>Clear</source>
      <translation>清除</translation>
    </message>
    <message>
      <source>Clear All</source>
      <translation>全部清除</translation>
    </message>
    <message>
      <source>Clear Guides</source>
      <translation>清除参考线</translation>
    </message>
    <message>
      <source>Clear Menu</source>
      <translation>清除菜单</translation>
    </message>
    <message>
      <source>Clear Selection Pixels</source>
      <translation>清除选区像素</translation>
    </message>
    <message>
      <source>Clear search</source>
      <translation>清除搜索</translation>
    </message>
    <message>
      <source>Clear the haze that leaves background showing through thin areas</source>
      <translation>清除让背景从细薄区域透出的朦胧</translation>
    </message>
    <message>
      <source>Clears haze when raised, and adds haze when lowered.</source>
      <translation>提高时去除雾霾，降低时添加雾霾。</translation>
    </message>
    <message>
      <source>Click a pixel that should be neutral.</source>
      <translation>点按一个应为中性色的像素。</translation>
    </message>
    <message>
      <source>Click a purple or green fringe to set its hue range.</source>
      <translation>单击紫色或绿色边缘以设置其色相范围。</translation>
    </message>
    <message>
      <source>Click a shortcut, then press its new key combination, or ⊗ to remove it. Changes apply when you save.</source>
      <translation>点按一个快捷键，然后按下新的组合键，或点按 ⊗ 将其移除。更改在存储后生效。</translation>
    </message>
    <message>
      <source>Click an object to select its outline · Tab for Wand · Shift add · Alt subtract · Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect</source>
      <translation>点按对象以选择其轮廓 · Tab 切换魔棒 · Shift 添加 · Alt 减去 · 在内部拖移以移动 · Ctrl 拖移可移动像素 · Delete 清除 · Ctrl+D 取消选择</translation>
    </message>
    <message>
      <source>Click and drag two points on canvas</source>
      <translation>在画布上点按并拖移出两个点</translation>
    </message>
    <message>
      <source>Click corners · Click start, double-click or Enter to close · Delete removes corner · Escape cancel</source>
      <translation>点按各个角点 · 点按起点、连按或按 Enter 闭合 · Delete 移除角点 · Esc 取消</translation>
    </message>
    <message>
      <source>Click or drag on the canvas to move the center</source>
      <translation>在画布上点按或拖移以移动中心</translation>
    </message>
    <message>
      <source>Click or drag on the canvas to move the light</source>
      <translation>在画布上点按或拖移以移动光源</translation>
    </message>
    <message>
      <source>Click or drag to move the view</source>
      <translation>点按或拖移以移动视图</translation>
    </message>
    <message>
      <source>Click or drag to pick the foreground color · Space to pan</source>
      <translation>点按或拖移以拾取前景色 · 空格键平移</translation>
    </message>
    <message>
      <source>Click the canvas to sample</source>
      <translation>点按画布以取样</translation>
    </message>
    <message>
      <source>Click the fringe on the layer. Click the eyedropper again to stop.</source>
      <translation>单击图层上的边缘。再次单击吸管即可停止。</translation>
    </message>
    <message>
      <source>Click the image to add that color to the selection</source>
      <translation>点按图像，将该颜色添加到选区</translation>
    </message>
    <message>
      <source>Click the image to center this range on that color</source>
      <translation>点按图像，使此范围以该颜色为中心</translation>
    </message>
    <message>
      <source>Click the image to narrow this range to exclude that color</source>
      <translation>点按图像，缩小此范围以排除该颜色</translation>
    </message>
    <message>
      <source>Click the image to pick the color to select.</source>
      <translation>点按图像，拾取要选择的颜色。</translation>
    </message>
    <message>
      <source>Click the image to select that color</source>
      <translation>点按图像，选择该颜色</translation>
    </message>
    <message>
      <source>Click the image to take that color out of the selection</source>
      <translation>点按图像，从选区中去除该颜色</translation>
    </message>
    <message>
      <source>Click the image to widen this range to include that color</source>
      <translation>点按图像，扩大此范围以包含该颜色</translation>
    </message>
    <message>
      <source>Click the original layer to set %1. Click the eyedropper again to stop.</source>
      <translation>点按原始图层以设置%1。再次点按吸管即可停止。</translation>
    </message>
    <message>
      <source>Click the original layer. Click the eyedropper again to stop.</source>
      <translation>点按原始图层。再次点按吸管即可停止。</translation>
    </message>
    <message>
      <source>Click the picture to save a color. Up to eight colors.</source>
      <translation>单击图片以存储一种颜色。最多八种颜色。</translation>
    </message>
    <message>
      <source>Click to add a point. Drag to adjust.</source>
      <translation>点按以添加点。拖移以调整。</translation>
    </message>
    <message>
      <source>Click to select similar colors · Tab for Object · Shift add · Alt subtract · Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect</source>
      <translation>点按以选择相似颜色 · Tab 切换对象 · Shift 添加 · Alt 减去 · 在内部拖移以移动 · Ctrl 拖移可移动像素 · Delete 清除 · Ctrl+D 取消选择</translation>
    </message>
    <message>
      <source>Click to select; double-click to edit; Alt-drag to copy %1</source>
      <translation>点按以选择；连按以编辑；按住 Alt 拖移以拷贝%1</translation>
    </message>
    <message>
      <source>Click to zoom in · Alt-click to zoom out · Drag right or left to zoom smoothly · Space to pan</source>
      <translation>点按以放大 · 按住 Alt 点按以缩小 · 向右或向左拖移以平滑缩放 · 空格键平移</translation>
    </message>
    <message>
      <source>Clipped to %1</source>
      <translation>剪贴到 %1</translation>
    </message>
    <message>
      <source>Clipping mask based on %1. Alt-click the bottom of its row to release.</source>
      <translation>基于 %1 的剪贴蒙版。按住 Alt 点按其行的底部以释放。</translation>
    </message>
    <message>
      <source>Clone Stamp</source>
      <translation>仿制图章</translation>
    </message>
    <message>
      <source>Clone Stamp (S) · Alt-click sets the source</source>
      <translation>仿制图章 (S) · 按住 Alt 点按设置源</translation>
    </message>
    <message>
      <source>Close %1</source>
      <translation>关闭 %1</translation>
    </message>
    <message>
      <source>Close Project</source>
      <translation>关闭项目</translation>
    </message>
    <message>
      <source>Close search</source>
      <translation>关闭搜索</translation>
    </message>
    <message>
      <source>Close the filter and add the depth the haze goes by as a new layer: white is near, black is far</source>
      <translation>关闭滤镜，并将雾霾所依据的深度添加为新图层：白色为近，黑色为远</translation>
    </message>
    <message>
      <source>Close the search</source>
      <translation>关闭搜索</translation>
    </message>
    <message>
      <source>Close to the current process, with slightly softer primary and shadow shifts.</source>
      <translation>接近当前处理版本，原色与阴影偏移略柔和。</translation>
    </message>
    <message>
      <source>Color</source>
      <translation>颜色</translation>
    </message>
    <message>
      <source>Color + neutral midtones</source>
      <translation>颜色 + 中性中间调</translation>
    </message>
    <message>
      <source>Color Balance</source>
      <translation>色彩平衡</translation>
    </message>
    <message>
      <source>Color Balance…</source>
      <translation>色彩平衡…</translation>
    </message>
    <message>
      <source>Color Burn</source>
      <translation>颜色加深</translation>
    </message>
    <message>
      <source>Color Detail</source>
      <translation>颜色细节</translation>
    </message>
    <message>
      <source>Color Dodge</source>
      <translation>颜色减淡</translation>
    </message>
    <message>
      <source>Color Grading</source>
      <translation>颜色分级</translation>
    </message>
    <message>
      <source>Color Mixer</source>
      <translation>混色器</translation>
    </message>
    <message>
      <source>Color Noise</source>
      <translation>颜色杂色</translation>
    </message>
    <message>
      <source>Color Overlay</source>
      <translation>颜色叠加</translation>
    </message>
    <message>
      <source>Color Picker (%1 Color)</source>
      <translation>拾色器（%1颜色）</translation>
    </message>
    <message>
      <source>Color Picker (%1)</source>
      <translation>拾色器（%1）</translation>
    </message>
    <message>
      <source>Color Picker (Background Color)</source>
      <translation>拾色器（背景色）</translation>
    </message>
    <message>
      <source>Color Picker (Dark Color)</source>
      <translation>拾色器（暗部颜色）</translation>
    </message>
    <message>
      <source>Color Picker (Foreground Color)</source>
      <translation>拾色器（前景色）</translation>
    </message>
    <message>
      <source>Color Picker (Gradient Map Highlights)</source>
      <translation>拾色器（渐变映射高光）</translation>
    </message>
    <message>
      <source>Color Picker (Gradient Map Shadows)</source>
      <translation>拾色器（渐变映射阴影）</translation>
    </message>
    <message>
      <source>Color Picker (Light %1)</source>
      <translation>拾色器（光源 %1）</translation>
    </message>
    <message>
      <source>Color Picker (Light Color)</source>
      <translation>拾色器（亮部颜色）</translation>
    </message>
    <message>
      <source>Color Picker (Text Color)</source>
      <translation>拾色器（文字颜色）</translation>
    </message>
    <message>
      <source>Color Picker (Vignette Color)</source>
      <translation>拾色器（暗角颜色）</translation>
    </message>
    <message>
      <source>Color Priority</source>
      <translation>颜色优先</translation>
    </message>
    <message>
      <source>Color Range</source>
      <translation>色彩范围</translation>
    </message>
    <message>
      <source>Color Range…</source>
      <translation>色彩范围…</translation>
    </message>
    <message>
      <source>Color Smoothness</source>
      <translation>颜色平滑度</translation>
    </message>
    <message>
      <source>Color Split</source>
      <translation>颜色分离</translation>
    </message>
    <message>
      <source>Color for the added canvas</source>
      <translation>新增画布的颜色</translation>
    </message>
    <message>
      <source>Color that fills transparent areas</source>
      <translation>填充透明区域的颜色</translation>
    </message>
    <message>
      <source>Color the result while keeping its tones, for a sepia or a cyanotype</source>
      <translation>为结果着色并保留其色调，用于棕褐色或蓝晒效果</translation>
    </message>
    <message>
      <source>Colorize</source>
      <translation>着色</translation>
    </message>
    <message>
      <source>Colors</source>
      <translation>颜色</translation>
    </message>
    <message>
      <source>Component</source>
      <translation>分量</translation>
    </message>
    <message>
      <source>Constrain Crop</source>
      <translation>限制裁剪</translation>
    </message>
    <message>
      <source>Content-Aware</source>
      <translation>内容识别</translation>
    </message>
    <message>
      <source>Content-Aware Fill</source>
      <translation>内容识别填充</translation>
    </message>
    <message>
      <source>Content-Aware Fill…</source>
      <translation>内容识别填充…</translation>
    </message>
    <message>
      <source>Contextual keys &amp; mouse gestures</source>
      <translation>上下文按键与鼠标手势</translation>
    </message>
    <message>
      <source>Contiguous</source>
      <translation>连续</translation>
    </message>
    <message>
      <source>Contract</source>
      <translation>收缩</translation>
    </message>
    <message>
      <source>Contract Selection</source>
      <translation>收缩选区</translation>
    </message>
    <message>
      <source>Contract the selection by this many pixels</source>
      <translation>将选区收缩这么多像素</translation>
    </message>
    <message>
      <source>Contract…</source>
      <translation>收缩…</translation>
    </message>
    <message>
      <source>Contrast</source>
      <translation>对比度</translation>
    </message>
    <message>
      <source>Controls how much the three tonal wheels overlap.</source>
      <translation>控制三个色调色轮的重叠程度。</translation>
    </message>
    <message>
      <source>Controls how strong the sharpening is.</source>
      <translation>控制锐化的强度。</translation>
    </message>
    <message>
      <source>Convert to 16-Bit</source>
      <translation>转换为 16 位</translation>
    </message>
    <message>
      <source>Convert to 8-Bit</source>
      <translation>转换为 8 位</translation>
    </message>
    <message>
      <source>Copies</source>
      <translation>副本</translation>
    </message>
    <message>
      <source>Copies to one side of the picture, or out to both</source>
      <translation>副本在画面一侧，或向两侧展开</translation>
    </message>
    <message>
      <source>Copy</source>
      <translation>拷贝</translation>
    </message>
    <message>
      <source>Copy %1</source>
      <translation>拷贝%1</translation>
    </message>
    <message>
      <source>Copy Layer Mask</source>
      <translation>拷贝图层蒙版</translation>
    </message>
    <message>
      <source>Copy Layers from Project</source>
      <translation>从项目拷贝图层</translation>
    </message>
    <message>
      <source>Copy Layers from Project…</source>
      <translation>从项目拷贝图层…</translation>
    </message>
    <message>
      <source>Copy Merged</source>
      <translation>合并拷贝</translation>
    </message>
    <message>
      <source>Copy from the active layer only, or from every visible layer as shown</source>
      <translation>仅从当前图层拷贝，或按显示效果从所有可见图层拷贝</translation>
    </message>
    <message>
      <source>Couldn’t change canvas size</source>
      <translation>无法更改画布大小</translation>
    </message>
    <message>
      <source>Couldn’t crop</source>
      <translation>无法裁剪</translation>
    </message>
    <message>
      <source>Couldn’t export</source>
      <translation>无法导出</translation>
    </message>
    <message>
      <source>Couldn’t export PNG</source>
      <translation>无法导出 PNG</translation>
    </message>
    <message>
      <source>Couldn’t export layers</source>
      <translation>无法导出图层</translation>
    </message>
    <message>
      <source>Couldn’t open the project</source>
      <translation>无法打开项目</translation>
    </message>
    <message>
      <source>Couldn’t paint</source>
      <translation>无法绘制</translation>
    </message>
    <message>
      <source>Couldn’t read GIF frame </source>
      <translation>无法读取 GIF 帧 </translation>
    </message>
    <message>
      <source>Couldn’t resize the image</source>
      <translation>无法调整图像大小</translation>
    </message>
    <message>
      <source>Couldn’t save the project</source>
      <translation>无法保存项目</translation>
    </message>
    <message>
      <source>Couldn’t trim image</source>
      <translation>无法裁切图像</translation>
    </message>
    <message>
      <source>Create Clipping Mask</source>
      <translation>创建剪贴蒙版</translation>
    </message>
    <message>
      <source>Create Texture</source>
      <translation>创建纹理</translation>
    </message>
    <message>
      <source>Create a canvas or import a file.</source>
      <translation>创建画布或导入文件。</translation>
    </message>
    <message>
      <source>Create canvas</source>
      <translation>创建画布</translation>
    </message>
    <message>
      <source>Crop</source>
      <translation>裁剪</translation>
    </message>
    <message>
      <source>Crop (C)</source>
      <translation>裁剪 (C)</translation>
    </message>
    <message>
      <source>Crop tool</source>
      <translation>裁剪工具</translation>
    </message>
    <message>
      <source>Cropped to the canvas so the file fits in memory. Pixels outside the canvas weren't imported.</source>
      <translation>已裁剪到画布以便文件能放入内存。画布以外的像素未导入。</translation>
    </message>
    <message>
      <source>Crops empty edges after the transform and fits the result back into the frame.</source>
      <translation>变换后裁掉空白边缘，并将结果重新适合画框。</translation>
    </message>
    <message>
      <source>Ctrl</source>
      <translation>Ctrl</translation>
    </message>
    <message>
      <source>Current default. The calibration sliders below apply at full strength.</source>
      <translation>当前默认。下方校准滑块以全部强度生效。</translation>
    </message>
    <message>
      <source>Current: %1 × %2 pixels</source>
      <translation>当前：%1 × %2 像素</translation>
    </message>
    <message>
      <source>Curve</source>
      <translation>曲线</translation>
    </message>
    <message>
      <source>Curves</source>
      <translation>曲线</translation>
    </message>
    <message>
      <source>Curves…</source>
      <translation>曲线…</translation>
    </message>
    <message>
      <source>Custom</source>
      <translation>自定</translation>
    </message>
    <message>
      <source>Custom ratio</source>
      <translation>自定比例</translation>
    </message>
    <message>
      <source>Custom…</source>
      <translation>自定…</translation>
    </message>
    <message>
      <source>Cut</source>
      <translation>剪切</translation>
    </message>
    <message>
      <source>Cyan</source>
      <translation>青色</translation>
    </message>
    <message>
      <source>Cyan / Red</source>
      <translation>青色 / 红色</translation>
    </message>
    <message>
      <source>Cyans</source>
      <translation>青色</translation>
    </message>
    <message>
      <source>Cycle tool mode</source>
      <translation>循环切换工具模式</translation>
    </message>
    <message>
      <source>Dark</source>
      <translation>暗部</translation>
    </message>
    <message>
      <source>Darken</source>
      <translation>变暗</translation>
    </message>
    <message>
      <source>Darkens or lightens the edges. The center does not change.</source>
      <translation>压暗或提亮边缘。中心不变。</translation>
    </message>
    <message>
      <source>Darker Color</source>
      <translation>深色</translation>
    </message>
    <message>
      <source>Darker or lighter before the lines are drawn</source>
      <translation>绘制线条前先调暗或调亮</translation>
    </message>
    <message>
      <source>Darks</source>
      <translation>暗调</translation>
    </message>
    <message>
      <source>Dashed</source>
      <translation>虚线</translation>
    </message>
    <message>
      <source>Dashed Lines</source>
      <translation>虚线</translation>
    </message>
    <message>
      <source>Decrease brush size</source>
      <translation>减小画笔大小</translation>
    </message>
    <message>
      <source>Decrease leading</source>
      <translation>减小行距</translation>
    </message>
    <message>
      <source>Decrease tracking</source>
      <translation>减小字距</translation>
    </message>
    <message>
      <source>Default colors</source>
      <translation>默认颜色</translation>
    </message>
    <message>
      <source>Default colors (D)</source>
      <translation>默认颜色 (D)</translation>
    </message>
    <message>
      <source>Defringe</source>
      <translation>去边</translation>
    </message>
    <message>
      <source>Dehaze</source>
      <translation>去除薄雾</translation>
    </message>
    <message>
      <source>Delete</source>
      <translation>删除</translation>
    </message>
    <message>
      <source>Delete %1</source>
      <translation>删除%1</translation>
    </message>
    <message>
      <source>Delete Frame</source>
      <translation>删除帧</translation>
    </message>
    <message>
      <source>Delete GIF Frame</source>
      <translation>删除 GIF 帧</translation>
    </message>
    <message>
      <source>Delete GIF Frames</source>
      <translation>删除 GIF 帧</translation>
    </message>
    <message>
      <source>Delete Guide</source>
      <translation>删除参考线</translation>
    </message>
    <message>
      <source>Delete Layer</source>
      <translation>删除图层</translation>
    </message>
    <message>
      <source>Delete Layer Mask</source>
      <translation>删除图层蒙版</translation>
    </message>
    <message>
      <source>Delete Layers</source>
      <translation>删除图层</translation>
    </message>
    <message>
      <source>Delete Mask</source>
      <translation>删除蒙版</translation>
    </message>
    <message>
      <source>Delete Selected Layers</source>
      <translation>删除所选图层</translation>
    </message>
    <message>
      <source>Delete layer mask</source>
      <translation>删除图层蒙版</translation>
    </message>
    <message>
      <source>Delete selected effect</source>
      <translation>删除所选效果</translation>
    </message>
    <message>
      <source>Delete selected layer</source>
      <translation>删除所选图层</translation>
    </message>
    <message>
      <source>Delete selected layers</source>
      <translation>删除所选图层</translation>
    </message>
    <message>
      <source>Delete selection / layer / effect / lasso point</source>
      <translation>删除选区 / 图层 / 效果 / 套索点</translation>
    </message>
    <message>
      <source>Density</source>
      <translation>密度</translation>
    </message>
    <message>
      <source>Depth</source>
      <translation>位深度</translation>
    </message>
    <message>
      <source>Depth Contrast</source>
      <translation>深度对比度</translation>
    </message>
    <message>
      <source>Deselect</source>
      <translation>取消选择</translation>
    </message>
    <message>
      <source>Detail</source>
      <translation>细节</translation>
    </message>
    <message>
      <source>Develop “%1”</source>
      <translation>冲印“%1”</translation>
    </message>
    <message>
      <source>Difference</source>
      <translation>差值</translation>
    </message>
    <message>
      <source>Diffusion</source>
      <translation>扩散</translation>
    </message>
    <message>
      <source>Diffusion is soft and wide, Bloom is tighter, and Halation is a red fringe.</source>
      <translation>“漫射”柔和而宽广，“泛光”更集中，“光晕边”是红色边缘。</translation>
    </message>
    <message>
      <source>Dims the picture outside this color's range. It is not kept when you press OK.</source>
      <translation>使此颜色范围以外的图片变暗。按“确定”时不会保留。</translation>
    </message>
    <message>
      <source>Direction</source>
      <translation>方向</translation>
    </message>
    <message>
      <source>Disable Layer Mask</source>
      <translation>停用图层蒙版</translation>
    </message>
    <message>
      <source>Disable Mask</source>
      <translation>停用蒙版</translation>
    </message>
    <message>
      <source>Displace</source>
      <translation>置换</translation>
    </message>
    <message>
      <source>Dissolve</source>
      <translation>溶解</translation>
    </message>
    <message>
      <source>Distance</source>
      <translation>距离</translation>
    </message>
    <message>
      <source>Distort</source>
      <translation>扭曲</translation>
    </message>
    <message>
      <source>Distort Layer Mask</source>
      <translation>扭曲图层蒙版</translation>
    </message>
    <message>
      <source>Distort Layers</source>
      <translation>扭曲图层</translation>
    </message>
    <message>
      <source>Distortion</source>
      <translation>扭曲度</translation>
    </message>
    <message>
      <source>Distribute</source>
      <translation>分布</translation>
    </message>
    <message>
      <source>Distribute %1</source>
      <translation>分布%1</translation>
    </message>
    <message>
      <source>Distribute %1 (three or more layers)</source>
      <translation>分布%1（三个或更多图层）</translation>
    </message>
    <message>
      <source>Distribution</source>
      <translation>分布</translation>
    </message>
    <message>
      <source>Dither…</source>
      <translation>抖动…</translation>
    </message>
    <message>
      <source>Divide</source>
      <translation>划分</translation>
    </message>
    <message>
      <source>Document Bounds</source>
      <translation>文档边界</translation>
    </message>
    <message>
      <source>Done</source>
      <translation>完成</translation>
    </message>
    <message>
      <source>Don’t Save</source>
      <translation>不存储</translation>
    </message>
    <message>
      <source>Dot</source>
      <translation>圆点</translation>
    </message>
    <message>
      <source>Dots</source>
      <translation>点</translation>
    </message>
    <message>
      <source>Dotted</source>
      <translation>点线</translation>
    </message>
    <message>
      <source>Down</source>
      <translation>下</translation>
    </message>
    <message>
      <source>Downloading update…</source>
      <translation>正在下载更新…</translation>
    </message>
    <message>
      <source>Drag a color in the picture. Nearby color families move together.</source>
      <translation>在图片中拖动一种颜色。相近的颜色系列会一起移动。</translation>
    </message>
    <message>
      <source>Drag a point. Click to add one. Double-click a point to remove it.</source>
      <translation>拖动一个点。单击可添加点。双击点可将其删除。</translation>
    </message>
    <message>
      <source>Drag a rectangle · Shift add · Alt subtract · Shift again mid-drag square · Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect</source>
      <translation>拖出矩形 · Shift 添加 · Alt 减去 · 拖移中再按 Shift 为正方形 · 在内部拖移以移动 · Ctrl 拖移可移动像素 · Delete 清除 · Ctrl+D 取消选择</translation>
    </message>
    <message>
      <source>Drag a text box · Click text to edit · Drag box handles to resize · Ctrl+Return finish · Escape cancel</source>
      <translation>拖出文本框 · 点按文字以编辑 · 拖移框的手柄以调整大小 · Ctrl+Return 完成 · Esc 取消</translation>
    </message>
    <message>
      <source>Drag an ellipse · Shift add · Alt subtract · Shift again mid-drag circle · Drag inside to move · Delete clears · Ctrl+D deselect</source>
      <translation>拖出椭圆 · Shift 添加 · Alt 减去 · 拖移中再按 Shift 为正圆 · 在内部拖移以移动 · Delete 清除 · Ctrl+D 取消选择</translation>
    </message>
    <message>
      <source>Drag inside the wheel. Angle sets hue, distance sets saturation.</source>
      <translation>在色轮内拖动。角度设置色相，距离设置饱和度。</translation>
    </message>
    <message>
      <source>Drag on the layer to place a guide. Draw at least two lines.</source>
      <translation>在图层上拖动以放置参考线。至少绘制两条线。</translation>
    </message>
    <message>
      <source>Drag on the picture to move the curve for the tone under the pointer.</source>
      <translation>在图片上拖动以移动指针下色调的曲线。</translation>
    </message>
    <message>
      <source>Drag over blemishes to heal · [ ] size · Shift-[ ] hardness · Escape cancel · Space to pan</source>
      <translation>在瑕疵上拖移以修复 · [ ] 大小 · Shift-[ ] 硬度 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to crop · Enter apply · Escape cancel · Space to pan</source>
      <translation>拖移以裁剪 · Enter 应用 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to draw a shape on a new layer · Shift 45° · Alt from center · Shift-U or Tab for the next shape · Escape cancel · Space to pan</source>
      <translation>拖移以在新图层上绘制形状 · Shift 45° · Alt 从中心 · Shift-U 或 Tab 切换下一个形状 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to draw a shape on a new layer · Shift circle · Alt from center · Shift-U or Tab for the next shape · Escape cancel · Space to pan</source>
      <translation>拖移以在新图层上绘制形状 · Shift 正圆 · Alt 从中心 · Shift-U 或 Tab 切换下一个形状 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to draw a shape on a new layer · Shift square · Alt from center · Shift-U or Tab for the next shape · Escape cancel · Space to pan</source>
      <translation>拖移以在新图层上绘制形状 · Shift 正方形 · Alt 从中心 · Shift-U 或 Tab 切换下一个形状 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to draw · Drag ends to adjust · Shift 45° · 1–0 opacity · Enter apply · Escape cancel</source>
      <translation>拖移以绘制 · 拖移端点以调整 · Shift 45° · 1–0 不透明度 · Enter 应用 · Esc 取消</translation>
    </message>
    <message>
      <source>Drag to erase · [ ] size · Shift-[ ] hardness · 1–0 opacity · Escape cancel · Space to pan</source>
      <translation>拖移以擦除 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 不透明度 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to move · Handles to resize · Circle to rotate · Space to pan</source>
      <translation>拖移以移动 · 手柄调整大小 · 圆圈旋转 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to paint · [ ] size · Shift-[ ] hardness · 1–0 opacity · Escape cancel · Space to pan</source>
      <translation>拖移以绘画 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 不透明度 · Esc 取消 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to pan · Pinch to zoom</source>
      <translation>拖移以平移 · 捏合以缩放</translation>
    </message>
    <message>
      <source>Drag to push pixels · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan</source>
      <translation>拖移以推动像素 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 强度 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to resize the panel</source>
      <translation>拖移以调整面板大小</translation>
    </message>
    <message>
      <source>Drag to select · Drag inside to move · Shift add · Alt subtract · Delete clears · Alt+Backspace/Ctrl+Backspace fill · Ctrl+D deselect</source>
      <translation>拖移以选择 · 在内部拖移以移动 · Shift 添加 · Alt 减去 · Delete 清除 · Alt+Backspace/Ctrl+Backspace 填充 · Ctrl+D 取消选择</translation>
    </message>
    <message>
      <source>Drag to set hue and saturation. Double-click to reset this wheel.</source>
      <translation>拖动以设置色相和饱和度。双击可复位此色轮。</translation>
    </message>
    <message>
      <source>Drag to smudge · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan</source>
      <translation>拖移以涂抹 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 强度 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag to soften · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan</source>
      <translation>拖移以柔化 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 强度 · 空格键平移</translation>
    </message>
    <message>
      <source>Drag up or down to lift or lower those tones. Drag a divider along the bottom to change which tones each region covers.</source>
      <translation>上下拖动以提亮或压暗这些色调。沿底部拖动分隔线可改变各区域覆盖的色调。</translation>
    </message>
    <message>
      <source>Draw Guides</source>
      <translation>绘制参考线</translation>
    </message>
    <message>
      <source>Draw each chunky pixel as a solid square, or as a round dot like a dot-matrix screen</source>
      <translation>将每个大像素绘制为实心方块，或像点阵屏幕那样绘制为圆点</translation>
    </message>
    <message>
      <source>Draw no line where the picture is darker than this, leaving the screen dark</source>
      <translation>在画面暗于此值处不绘制线条，保持屏幕黑暗</translation>
    </message>
    <message>
      <source>Draw the marks for the light tones on the dark color, like a glowing screen</source>
      <translation>在暗色上绘制亮调的标记，如同发光的屏幕</translation>
    </message>
    <message>
      <source>Draw two or more lines on the preview that should be level or vertical.</source>
      <translation>在预览上绘制两条或更多应水平或垂直的线。</translation>
    </message>
    <message>
      <source>Drop Shadow</source>
      <translation>投影</translation>
    </message>
    <message>
      <source>Drop into new canvas</source>
      <translation>拖放到新画布</translation>
    </message>
    <message>
      <source>Drop to open in a new canvas</source>
      <translation>拖放以在新画布中打开</translation>
    </message>
    <message>
      <source>Dropped</source>
      <translation>已舍弃</translation>
    </message>
    <message>
      <source>Duplicate / Layer via Copy</source>
      <translation>复制 / 通过拷贝的图层</translation>
    </message>
    <message>
      <source>Duplicate Frame</source>
      <translation>复制帧</translation>
    </message>
    <message>
      <source>Duplicate GIF Frame</source>
      <translation>复制 GIF 帧</translation>
    </message>
    <message>
      <source>Duplicate Layer</source>
      <translation>复制图层</translation>
    </message>
    <message>
      <source>Duplicate Layers</source>
      <translation>复制图层</translation>
    </message>
    <message>
      <source>Duplicate Pixels</source>
      <translation>复制像素</translation>
    </message>
    <message>
      <source>EXR</source>
      <translation>EXR</translation>
    </message>
    <message>
      <source>Each channel from a layer, read as grayscale · PNG</source>
      <translation>每个通道来自一个图层，按灰度读取 · PNG</translation>
    </message>
    <message>
      <source>Earliest response. Hue, saturation, and shadow tint move about half as far as Version 6.</source>
      <translation>最早的响应。色相、饱和度和阴影色调的变化约为版本 6 的一半。</translation>
    </message>
    <message>
      <source>Edge</source>
      <translation>边缘</translation>
    </message>
    <message>
      <source>Edit</source>
      <translation>编辑</translation>
    </message>
    <message>
      <source>Edit %1</source>
      <translation>编辑%1</translation>
    </message>
    <message>
      <source>Edit %1 Adjustment</source>
      <translation>编辑%1调整</translation>
    </message>
    <message>
      <source>Edit %1.</source>
      <translation>编辑%1。</translation>
    </message>
    <message>
      <source>Edit Adjustment…</source>
      <translation>编辑调整…</translation>
    </message>
    <message>
      <source>Edit Text</source>
      <translation>编辑文字</translation>
    </message>
    <message>
      <source>Editable Photoshop text becomes pixels and can’t be retyped.</source>
      <translation>可编辑的 Photoshop 文字将变为像素，无法再重新输入。</translation>
    </message>
    <message>
      <source>Editable text layer</source>
      <translation>可编辑的文字图层</translation>
    </message>
    <message>
      <source>Effect</source>
      <translation>效果</translation>
    </message>
    <message>
      <source>Effects</source>
      <translation>效果</translation>
    </message>
    <message>
      <source>Ellipse</source>
      <translation>椭圆</translation>
    </message>
    <message>
      <source>Elliptical Marquee</source>
      <translation>椭圆选框</translation>
    </message>
    <message>
      <source>Emphasizes fine texture over broader edges.</source>
      <translation>强调细小纹理而非较宽的边缘。</translation>
    </message>
    <message>
      <source>Empty selection</source>
      <translation>空选区</translation>
    </message>
    <message>
      <source>Enable Layer Mask</source>
      <translation>启用图层蒙版</translation>
    </message>
    <message>
      <source>Enable Lens Profile Corrections</source>
      <translation>启用配置文件校正</translation>
    </message>
    <message>
      <source>Enable Mask</source>
      <translation>启用蒙版</translation>
    </message>
    <message>
      <source>Enabled masks apply here, as on the canvas. Drag or scroll to move around; double-click switches between Fit and 100%.</source>
      <translation>已启用的蒙版在此处生效，与画布上相同。拖移或滚动以移动；连按可在“适合”和 100% 之间切换。</translation>
    </message>
    <message>
      <source>Encoding frame %1 of %2…</source>
      <translation>正在编码第 %1 帧（共 %2 帧）…</translation>
    </message>
    <message>
      <source>End of the hue range, in degrees.</source>
      <translation>色相范围的终点，以度为单位。</translation>
    </message>
    <message>
      <source>Enter a positive ratio within the document size limits.</source>
      <translation>请输入文档尺寸限制以内的正比例。</translation>
    </message>
    <message>
      <source>Enter a size up to %1 pixels at this DPI.</source>
      <translation>在此 DPI 下请输入不超过 %1 像素的尺寸。</translation>
    </message>
    <message>
      <source>Enter a whole number from 1 to %1 px.</source>
      <translation>请输入 1 到 %1 px 之间的整数。</translation>
    </message>
    <message>
      <source>Enter whole numbers from 1 to %1 pixels.</source>
      <translation>请输入 1 到 %1 像素之间的整数。</translation>
    </message>
    <message>
      <source>Erase</source>
      <translation>擦除</translation>
    </message>
    <message>
      <source>Eraser</source>
      <translation>橡皮擦</translation>
    </message>
    <message>
      <source>Esc</source>
      <translation>Esc</translation>
    </message>
    <message>
      <source>Exclusion</source>
      <translation>排除</translation>
    </message>
    <message>
      <source>Expand</source>
      <translation>扩展</translation>
    </message>
    <message>
      <source>Expand Selection</source>
      <translation>扩展选区</translation>
    </message>
    <message>
      <source>Expand the selection by this many pixels</source>
      <translation>将选区扩展这么多像素</translation>
    </message>
    <message>
      <source>Expand…</source>
      <translation>扩展…</translation>
    </message>
    <message>
      <source>Export</source>
      <translation>导出</translation>
    </message>
    <message>
      <source>Export %1</source>
      <translation>导出 %1</translation>
    </message>
    <message>
      <source>Export %1 Layers as PNGs</source>
      <translation>将 %1 个图层导出为 PNG</translation>
    </message>
    <message>
      <source>Export As</source>
      <translation>导出为</translation>
    </message>
    <message>
      <source>Export As…</source>
      <translation>导出为…</translation>
    </message>
    <message>
      <source>Export Background</source>
      <translation>导出背景</translation>
    </message>
    <message>
      <source>Export JPEG</source>
      <translation>导出 JPEG</translation>
    </message>
    <message>
      <source>Export JPEG…</source>
      <translation>导出 JPEG…</translation>
    </message>
    <message>
      <source>Export Layer as PNG</source>
      <translation>将图层导出为 PNG</translation>
    </message>
    <message>
      <source>Export Layer as PNG…</source>
      <translation>将图层导出为 PNG…</translation>
    </message>
    <message>
      <source>Export Layers as PNGs…</source>
      <translation>将图层导出为 PNG…</translation>
    </message>
    <message>
      <source>Export PNG</source>
      <translation>导出 PNG</translation>
    </message>
    <message>
      <source>Export PNG…</source>
      <translation>导出 PNG…</translation>
    </message>
    <message>
      <source>Export…</source>
      <translation>导出…</translation>
    </message>
    <message>
      <source>Exposure</source>
      <translation>曝光</translation>
    </message>
    <message>
      <source>Exposure…</source>
      <translation>曝光…</translation>
    </message>
    <message>
      <source>Extension Color</source>
      <translation>扩展颜色</translation>
    </message>
    <message>
      <source>Extension color</source>
      <translation>扩展颜色</translation>
    </message>
    <message>
      <source>Extract Depth</source>
      <translation>提取深度</translation>
    </message>
    <message>
      <source>Eyedropper</source>
      <translation>吸管</translation>
    </message>
    <message>
      <source>Eyedropper (I)</source>
      <translation>吸管 (I)</translation>
    </message>
    <message>
      <source>Eyedropper tool</source>
      <translation>吸管工具</translation>
    </message>
    <message>
      <source>Fade the edge of the selection by this many pixels</source>
      <translation>将选区边缘渐隐这么多像素</translation>
    </message>
    <message>
      <source>Faux bold or faux italic was omitted.</source>
      <translation>已省略仿粗体或仿斜体。</translation>
    </message>
    <message>
      <source>Feather</source>
      <translation>羽化</translation>
    </message>
    <message>
      <source>Feather Selection</source>
      <translation>羽化选区</translation>
    </message>
    <message>
      <source>Feather…</source>
      <translation>羽化…</translation>
    </message>
    <message>
      <source>File</source>
      <translation>文件</translation>
    </message>
    <message>
      <source>Fill</source>
      <translation>填充</translation>
    </message>
    <message>
      <source>Fill Mask</source>
      <translation>填充蒙版</translation>
    </message>
    <message>
      <source>Fill Text</source>
      <translation>填充文字</translation>
    </message>
    <message>
      <source>Fill color</source>
      <translation>填充颜色</translation>
    </message>
    <message>
      <source>Fill the selection using surrounding pixels from this layer.</source>
      <translation>使用此图层中周围的像素填充选区。</translation>
    </message>
    <message>
      <source>Fill with Background</source>
      <translation>用背景色填充</translation>
    </message>
    <message>
      <source>Fill with Background Color</source>
      <translation>用背景色填充</translation>
    </message>
    <message>
      <source>Fill with Foreground</source>
      <translation>用前景色填充</translation>
    </message>
    <message>
      <source>Fill with Foreground Color</source>
      <translation>用前景色填充</translation>
    </message>
    <message>
      <source>Filter</source>
      <translation>滤镜</translation>
    </message>
    <message>
      <source>Filter the layer list</source>
      <translation>过滤图层列表</translation>
    </message>
    <message>
      <source>Filter to adjustment layers</source>
      <translation>只显示调整图层</translation>
    </message>
    <message>
      <source>Filter to folder layers</source>
      <translation>只显示文件夹图层</translation>
    </message>
    <message>
      <source>Filter to image layers</source>
      <translation>只显示图像图层</translation>
    </message>
    <message>
      <source>Filter to shape layers</source>
      <translation>只显示形状图层</translation>
    </message>
    <message>
      <source>Filter to text layers</source>
      <translation>只显示文字图层</translation>
    </message>
    <message>
      <source>Filter to the selected layers</source>
      <translation>只显示所选图层</translation>
    </message>
    <message>
      <source>Final dimensions must be 1–%1 pixels per side.</source>
      <translation>最终尺寸必须为每边 1–%1 像素。</translation>
    </message>
    <message>
      <source>Finding the subject…</source>
      <translation>正在查找主体…</translation>
    </message>
    <message>
      <source>Finish editing text</source>
      <translation>完成文字编辑</translation>
    </message>
    <message>
      <source>Firmer color than Version 2. Primary shifts stay gentler than the current process.</source>
      <translation>颜色比版本 2 更扎实。原色偏移仍比当前处理版本柔和。</translation>
    </message>
    <message>
      <source>Fit</source>
      <translation>适合</translation>
    </message>
    <message>
      <source>Fit Canvas</source>
      <translation>适合画布</translation>
    </message>
    <message>
      <source>Fit canvas in window (Ctrl+0)</source>
      <translation>使画布适合窗口 (Ctrl+0)</translation>
    </message>
    <message>
      <source>Flip Canvas Horizontal</source>
      <translation>水平翻转画布</translation>
    </message>
    <message>
      <source>Flip Canvas Vertical</source>
      <translation>垂直翻转画布</translation>
    </message>
    <message>
      <source>Flip Horizontal</source>
      <translation>水平翻转</translation>
    </message>
    <message>
      <source>Flip Layer Horizontal</source>
      <translation>水平翻转图层</translation>
    </message>
    <message>
      <source>Flip Layer Vertical</source>
      <translation>垂直翻转图层</translation>
    </message>
    <message>
      <source>Flip Vertical</source>
      <translation>垂直翻转</translation>
    </message>
    <message>
      <source>Floating Selection</source>
      <translation>浮动选区</translation>
    </message>
    <message>
      <source>Floyd–Steinberg</source>
      <translation>Floyd–Steinberg</translation>
    </message>
    <message>
      <source>Folder</source>
      <translation>文件夹</translation>
    </message>
    <message>
      <source>Folder %1</source>
      <translation>文件夹 %1</translation>
    </message>
    <message>
      <source>Folder blend mode “%1” isn’t supported. The folder will be pass-through.</source>
      <translation>不支持文件夹混合模式“%1”。该文件夹将为穿透。</translation>
    </message>
    <message>
      <source>Folders</source>
      <translation>文件夹</translation>
    </message>
    <message>
      <source>Folders nested more than 64 deep were removed (%1); their layers are in this folder.</source>
      <translation>嵌套超过 64 层的文件夹已移除（%1 个）；其中的图层放在此文件夹中。</translation>
    </message>
    <message>
      <source>Follow System</source>
      <translation>跟随系统</translation>
    </message>
    <message>
      <source>Font face, including bold and italic variants</source>
      <translation>字体样式，包括粗体和斜体</translation>
    </message>
    <message>
      <source>Foreground</source>
      <translation>前景色</translation>
    </message>
    <message>
      <source>Foreground color</source>
      <translation>前景色</translation>
    </message>
    <message>
      <source>Foreground to Background</source>
      <translation>前景色到背景色</translation>
    </message>
    <message>
      <source>Foreground to Transparent</source>
      <translation>前景色到透明</translation>
    </message>
    <message>
      <source>Forever</source>
      <translation>永远</translation>
    </message>
    <message>
      <source>Format</source>
      <translation>格式</translation>
    </message>
    <message>
      <source>Frame %1</source>
      <translation>第 %1 帧</translation>
    </message>
    <message>
      <source>Frames</source>
      <translation>帧</translation>
    </message>
    <message>
      <source>Free</source>
      <translation>不受约束</translation>
    </message>
    <message>
      <source>Freehand</source>
      <translation>自由</translation>
    </message>
    <message>
      <source>Fringe</source>
      <translation>色边</translation>
    </message>
    <message>
      <source>From</source>
      <translation>起点</translation>
    </message>
    <message>
      <source>Full justification was imported as left alignment.</source>
      <translation>两端对齐已按左对齐导入。</translation>
    </message>
    <message>
      <source>Fuzziness</source>
      <translation>颜色容差</translation>
    </message>
    <message>
      <source>GIF</source>
      <translation>GIF</translation>
    </message>
    <message>
      <source>GIF keeps fully transparent or opaque pixels; soft edges use a 50% threshold.</source>
      <translation>GIF 只保留完全透明或不透明的像素；柔和边缘使用 50% 阈值。</translation>
    </message>
    <message>
      <source>Gamma</source>
      <translation>伽马</translation>
    </message>
    <message>
      <source>Gamut Warning</source>
      <translation>色域警告</translation>
    </message>
    <message>
      <source>Gaussian</source>
      <translation>高斯分布</translation>
    </message>
    <message>
      <source>Gaussian Blur</source>
      <translation>高斯模糊</translation>
    </message>
    <message>
      <source>Gaussian Blur…</source>
      <translation>高斯模糊…</translation>
    </message>
    <message>
      <source>Geometry</source>
      <translation>几何</translation>
    </message>
    <message>
      <source>Getting depth…</source>
      <translation>正在获取深度…</translation>
    </message>
    <message>
      <source>Global</source>
      <translation>全局</translation>
    </message>
    <message>
      <source>Glow</source>
      <translation>光晕</translation>
    </message>
    <message>
      <source>Gradient</source>
      <translation>渐变</translation>
    </message>
    <message>
      <source>Gradient (G)</source>
      <translation>渐变 (G)</translation>
    </message>
    <message>
      <source>Gradient Map</source>
      <translation>渐变映射</translation>
    </message>
    <message>
      <source>Gradient Map…</source>
      <translation>渐变映射…</translation>
    </message>
    <message>
      <source>Gradient Mask</source>
      <translation>渐变蒙版</translation>
    </message>
    <message>
      <source>Gradient tool</source>
      <translation>渐变工具</translation>
    </message>
    <message>
      <source>Grading</source>
      <translation>分级</translation>
    </message>
    <message>
      <source>Grain</source>
      <translation>颗粒</translation>
    </message>
    <message>
      <source>Grain…</source>
      <translation>颗粒…</translation>
    </message>
    <message>
      <source>Gray</source>
      <translation>灰</translation>
    </message>
    <message>
      <source>Green</source>
      <translation>绿色</translation>
    </message>
    <message>
      <source>Green Amount</source>
      <translation>绿色数量</translation>
    </message>
    <message>
      <source>Green Hue</source>
      <translation>绿色色相</translation>
    </message>
    <message>
      <source>Green Primary</source>
      <translation>绿原色</translation>
    </message>
    <message>
      <source>Greens</source>
      <translation>绿色</translation>
    </message>
    <message>
      <source>Grid</source>
      <translation>网格</translation>
    </message>
    <message>
      <source>Grid Color</source>
      <translation>网格颜色</translation>
    </message>
    <message>
      <source>Grid Settings…</source>
      <translation>网格设置…</translation>
    </message>
    <message>
      <source>Gridline every</source>
      <translation>网格线间隔</translation>
    </message>
    <message>
      <source>Group Layers</source>
      <translation>图层编组</translation>
    </message>
    <message>
      <source>Group Selected Layers</source>
      <translation>将所选图层编组</translation>
    </message>
    <message>
      <source>Group selected layers (Ctrl+G)</source>
      <translation>将所选图层编组（Ctrl+G）</translation>
    </message>
    <message>
      <source>Guided</source>
      <translation>引导式</translation>
    </message>
    <message>
      <source>Guides</source>
      <translation>参考线</translation>
    </message>
    <message>
      <source>H</source>
      <translation>高</translation>
    </message>
    <message>
      <source>HDR layer: keeps light brighter than white, shown as white</source>
      <translation>HDR 图层：保留比白色更亮的光，显示为白色</translation>
    </message>
    <message>
      <source>HSL</source>
      <translation>HSL</translation>
    </message>
    <message>
      <source>HSL lists every color. Color edits one family. Point Color adjusts a color you pick.</source>
      <translation>HSL 列出所有颜色。颜色编辑一个颜色系列。点颜色调整您选取的颜色。</translation>
    </message>
    <message>
      <source>Halation</source>
      <translation>光晕溢出</translation>
    </message>
    <message>
      <source>Halftone Diamonds</source>
      <translation>半调菱形</translation>
    </message>
    <message>
      <source>Halftone Dots</source>
      <translation>半调网点</translation>
    </message>
    <message>
      <source>Halftone Lines</source>
      <translation>半调线条</translation>
    </message>
    <message>
      <source>Hand</source>
      <translation>抓手</translation>
    </message>
    <message>
      <source>Hand (H)</source>
      <translation>抓手 (H)</translation>
    </message>
    <message>
      <source>Hand tool</source>
      <translation>抓手工具</translation>
    </message>
    <message>
      <source>Hard Light</source>
      <translation>强光</translation>
    </message>
    <message>
      <source>Hard Mix</source>
      <translation>实色混合</translation>
    </message>
    <message>
      <source>Hardness</source>
      <translation>硬度</translation>
    </message>
    <message>
      <source>Haze</source>
      <translation>雾气</translation>
    </message>
    <message>
      <source>Height</source>
      <translation>高度</translation>
    </message>
    <message>
      <source>Height in pixels; the width follows, keeping the proportions</source>
      <translation>以像素为单位的高度；宽度随之变化，保持比例</translation>
    </message>
    <message>
      <source>Hex</source>
      <translation>十六进制</translation>
    </message>
    <message>
      <source>Hex color</source>
      <translation>十六进制颜色</translation>
    </message>
    <message>
      <source>Hexagon</source>
      <translation>六边形</translation>
    </message>
    <message>
      <source>Hide </source>
      <translation>隐藏</translation>
    </message>
    <message>
      <source>Hide %1</source>
      <translation>隐藏%1</translation>
    </message>
    <message>
      <source>Hide %1 in the preview</source>
      <translation>在预览中隐藏%1</translation>
    </message>
    <message>
      <source>Hide All (Black)</source>
      <translation>全部隐藏（黑色）</translation>
    </message>
    <message>
      <source>Hide Layer</source>
      <translation>隐藏图层</translation>
    </message>
    <message>
      <source>Hide Layers</source>
      <translation>隐藏图层</translation>
    </message>
    <message>
      <source>Hide Selection</source>
      <translation>隐藏选区</translation>
    </message>
    <message>
      <source>Hide Velmora</source>
      <translation>隐藏 Velmora</translation>
    </message>
    <message>
      <source>Hide the background behind a layer mask, keeping the foreground subjects. The pixels stay, so the background can be painted back at any time.</source>
      <translation>用图层蒙版隐藏背景，保留前景主体。像素仍会保留，因此随时可以将背景画回来。</translation>
    </message>
    <message>
      <source>Hide the gamut warning</source>
      <translation>隐藏色域警告</translation>
    </message>
    <message>
      <source>High</source>
      <translation>高</translation>
    </message>
    <message>
      <source>High quality</source>
      <translation>高质量</translation>
    </message>
    <message>
      <source>Highlight Clipping Indicator</source>
      <translation>高光修剪指示器</translation>
    </message>
    <message>
      <source>Highlight Priority</source>
      <translation>高光优先</translation>
    </message>
    <message>
      <source>Highlight Priority protects bright edges. Color Priority also reduces color. Paint Overlay covers the edges evenly.</source>
      <translation>“高光优先”保护明亮的边缘。“颜色优先”还会减少颜色。“绘画叠加”均匀覆盖边缘。</translation>
    </message>
    <message>
      <source>Highlight Recovery</source>
      <translation>高光恢复</translation>
    </message>
    <message>
      <source>Highlights</source>
      <translation>高光</translation>
    </message>
    <message>
      <source>Histogram</source>
      <translation>直方图</translation>
    </message>
    <message>
      <source>Hold Shift to add or Alt to subtract for one outline</source>
      <translation>按住 Shift 添加、按住 Alt 减去一个轮廓</translation>
    </message>
    <message>
      <source>Horizontal</source>
      <translation>水平</translation>
    </message>
    <message>
      <source>Horizontal Centers</source>
      <translation>水平居中</translation>
    </message>
    <message>
      <source>Horizontal Spacing</source>
      <translation>水平间距</translation>
    </message>
    <message>
      <source>Horizontal ruler</source>
      <translation>水平标尺</translation>
    </message>
    <message>
      <source>How big the light is</source>
      <translation>光源的大小</translation>
    </message>
    <message>
      <source>How bright a light has to be to flare; near 100, only the biggest, brightest spots</source>
      <translation>光源需要多亮才会产生光晕；接近 100 时，只有最大最亮的光点才会</translation>
    </message>
    <message>
      <source>How bright a light has to be to sparkle; near 100, only the biggest, brightest spots</source>
      <translation>光源需要多亮才会闪耀；接近 100 时，只有最大最亮的光点才会</translation>
    </message>
    <message>
      <source>How bright the beams are</source>
      <translation>光束的亮度</translation>
    </message>
    <message>
      <source>How bright the lines are where the picture is black, so they show even over black</source>
      <translation>画面为黑色处线条的亮度，使线条在黑色上也能显示</translation>
    </message>
    <message>
      <source>How brightly lights open into discs</source>
      <translation>光点散开成圆盘的亮度</translation>
    </message>
    <message>
      <source>How far a color may be from the picked ones and still be selected</source>
      <translation>颜色与拾取颜色相差多少仍会被选中</translation>
    </message>
    <message>
      <source>How far apart the copies are</source>
      <translation>副本之间的距离</translation>
    </message>
    <message>
      <source>How far apart the screen's lines are</source>
      <translation>屏幕线条之间的距离</translation>
    </message>
    <message>
      <source>How far each color channel (0–255) can differ from the clicked color and still be selected</source>
      <translation>每个颜色通道（0–255）与点按颜色相差多少仍会被选中</translation>
    </message>
    <message>
      <source>How far from each edge the sharpening reaches, in pixels.</source>
      <translation>锐化从每条边缘向外延伸的距离，以像素为单位。</translation>
    </message>
    <message>
      <source>How far from the light the beams reach</source>
      <translation>光束从光源延伸的距离</translation>
    </message>
    <message>
      <source>How far in brightness the adjustment reaches.</source>
      <translation>调整在亮度上的作用范围。</translation>
    </message>
    <message>
      <source>How far in hue the adjustment reaches.</source>
      <translation>调整在色相上的作用范围。</translation>
    </message>
    <message>
      <source>How far in saturation the adjustment reaches.</source>
      <translation>调整在饱和度上的作用范围。</translation>
    </message>
    <message>
      <source>How far into the scene the haze begins: low reaches up to the camera, high leaves all but the farthest parts clear</source>
      <translation>雾气从场景多深处开始：值低时一直延伸到镜头前，值高时只有最远处有雾</translation>
    </message>
    <message>
      <source>How far out of focus: the size of each disc</source>
      <translation>失焦程度：每个圆盘的大小</translation>
    </message>
    <message>
      <source>How far the blur softens, in pixels</source>
      <translation>模糊柔化的范围，以像素为单位</translation>
    </message>
    <message>
      <source>How far the brightness is smoothed before it displaces the lines, from sharp ridges to rounded hills</source>
      <translation>亮度在置换线条前的平滑程度，从尖锐的脊到圆润的丘</translation>
    </message>
    <message>
      <source>How far the colors spread apart, red one way and blue the other</source>
      <translation>颜色分开的距离，红色朝一个方向，蓝色朝另一个方向</translation>
    </message>
    <message>
      <source>How far the lens's coatings turn each streak blue along its length; none keeps the light's own color</source>
      <translation>镜头镀膜沿每条光纹将其染蓝的程度；为零时保留光源本身的颜色</translation>
    </message>
    <message>
      <source>How far the light spreads</source>
      <translation>光线扩散的距离</translation>
    </message>
    <message>
      <source>How far the light wraps around the subject's edges</source>
      <translation>光线环绕主体边缘的程度</translation>
    </message>
    <message>
      <source>How far the spikes reach</source>
      <translation>星芒延伸的距离</translation>
    </message>
    <message>
      <source>How far the streaks reach across the picture</source>
      <translation>光纹在画面上延伸的距离</translation>
    </message>
    <message>
      <source>How fine the detail it sharpens: small for crisp texture, larger for a punchier look</source>
      <translation>锐化细节的精细程度：较小适合清晰纹理，较大效果更有力</translation>
    </message>
    <message>
      <source>How long each frame shows</source>
      <translation>每帧显示的时长</translation>
    </message>
    <message>
      <source>How many spikes each light has, as the lens's aperture blades make them</source>
      <translation>每个光源的星芒数量，由镜头光圈叶片形成</translation>
    </message>
    <message>
      <source>How many times the picture echoes, each fainter</source>
      <translation>画面重复的次数，每次更淡</translation>
    </message>
    <message>
      <source>How much colored speckle is smoothed into the colors around it</source>
      <translation>将彩色斑点平滑融入周围颜色的程度</translation>
    </message>
    <message>
      <source>How much fine texture and edges are kept while the grain is smoothed</source>
      <translation>平滑颗粒时保留精细纹理和边缘的程度</translation>
    </message>
    <message>
      <source>How much grain is smoothed from the picture's brightness</source>
      <translation>从图片亮度中平滑掉颗粒的程度</translation>
    </message>
    <message>
      <source>How much light scatters: a soft halo around bright areas, and gently lifted shadows</source>
      <translation>光线散射的程度：明亮区域周围的柔和光晕，以及轻微提亮的阴影</translation>
    </message>
    <message>
      <source>How much of each pixel's error spreads to its neighbors. Less gives flatter areas</source>
      <translation>每个像素的误差扩散到相邻像素的程度。越少区域越平坦</translation>
    </message>
    <message>
      <source>How much of the gap a bright line fills; dimmer parts draw it thinner</source>
      <translation>亮线填满间隙的程度；较暗的部分绘制得更细</translation>
    </message>
    <message>
      <source>How much of the profile distortion correction is applied.</source>
      <translation>应用多少配置文件扭曲校正。</translation>
    </message>
    <message>
      <source>How much of the profile vignetting correction is applied.</source>
      <translation>应用多少配置文件晕影校正。</translation>
    </message>
    <message>
      <source>How much the beams break up into separate shafts</source>
      <translation>光束分裂成独立光柱的程度</translation>
    </message>
    <message>
      <source>How much the curve also changes color strength. Zero keeps the usual response; lower keeps it to brightness, higher adds more color.</source>
      <translation>曲线同时改变颜色强度的程度。零保持通常的响应；更低则只影响亮度，更高则增加更多颜色。</translation>
    </message>
    <message>
      <source>How strongly edges and fine detail are brought out</source>
      <translation>突出边缘和精细细节的强度</translation>
    </message>
    <message>
      <source>How the light ends on the inside: low feathers it off softly from the edge, high holds it bright and ends it crisply</source>
      <translation>光线在内侧的收尾方式：值低时从边缘柔和羽化消失，值高时保持明亮并清晰收尾</translation>
    </message>
    <message>
      <source>How the line's ends, and each of its dashes and dots, are finished</source>
      <translation>线条两端及每段虚线和圆点的收尾方式</translation>
    </message>
    <message>
      <source>How thick the air is: haze lit by the light, thinner in front of the subject</source>
      <translation>空气的浓度：被光照亮的雾气，在主体前方较稀薄</translation>
    </message>
    <message>
      <source>Hue</source>
      <translation>色相</translation>
    </message>
    <message>
      <source>Hue Range</source>
      <translation>色相范围</translation>
    </message>
    <message>
      <source>Hue Shift</source>
      <translation>色相偏移</translation>
    </message>
    <message>
      <source>Hue and saturation of this wheel.</source>
      <translation>此色轮的色相和饱和度。</translation>
    </message>
    <message>
      <source>Hue around the wheel, saturation outward from the center. Right-click to show the histogram.</source>
      <translation>色相沿色轮分布，饱和度由中心向外增加。右键点按可显示直方图。</translation>
    </message>
    <message>
      <source>Hue of %1.</source>
      <translation>%1的色相。</translation>
    </message>
    <message>
      <source>Hue range where green defringe runs.</source>
      <translation>绿色去边起作用的色相范围。</translation>
    </message>
    <message>
      <source>Hue range where purple defringe runs.</source>
      <translation>紫色去边起作用的色相范围。</translation>
    </message>
    <message>
      <source>Hue shifts the color, Saturation its strength, and Luminance its brightness.</source>
      <translation>色相改变颜色，饱和度改变其强度，明亮度改变其亮度。</translation>
    </message>
    <message>
      <source>Hue/Saturation</source>
      <translation>色相/饱和度</translation>
    </message>
    <message>
      <source>Hue/Saturation values beyond their ranges were brought within them.</source>
      <translation>超出范围的色相/饱和度数值已调整到范围之内。</translation>
    </message>
    <message>
      <source>Hue/Saturation…</source>
      <translation>色相/饱和度…</translation>
    </message>
    <message>
      <source>ICC profiles (*.icc *.icm *.ICC *.ICM)</source>
      <translation>ICC 配置文件 (*.icc *.icm *.ICC *.ICM)</translation>
    </message>
    <message>
      <source>ICC profiles (*.icc *.icm)</source>
      <translation>ICC 配置文件 (*.icc *.icm)</translation>
    </message>
    <message>
      <source>Image</source>
      <translation>图像</translation>
    </message>
    <message>
      <source>Image Size</source>
      <translation>图像大小</translation>
    </message>
    <message>
      <source>Image Size…</source>
      <translation>图像大小…</translation>
    </message>
    <message>
      <source>Image export supports canvases up to </source>
      <translation>图像导出支持的画布最大为 </translation>
    </message>
    <message>
      <source>Images</source>
      <translation>图像</translation>
    </message>
    <message>
      <source>Images and Projects</source>
      <translation>图像和项目</translation>
    </message>
    <message>
      <source>Import</source>
      <translation>导入</translation>
    </message>
    <message>
      <source>Import Photoshop File</source>
      <translation>导入 Photoshop 文件</translation>
    </message>
    <message>
      <source>Import a file or add a blank layer.</source>
      <translation>导入文件或添加空白图层。</translation>
    </message>
    <message>
      <source>Import couldn’t finish</source>
      <translation>导入未能完成</translation>
    </message>
    <message>
      <source>Import, then open the Camera Raw Filter</source>
      <translation>导入，然后打开 Camera Raw 滤镜</translation>
    </message>
    <message>
      <source>Importing images…</source>
      <translation>正在导入图像…</translation>
    </message>
    <message>
      <source>Importing…</source>
      <translation>正在导入…</translation>
    </message>
    <message>
      <source>Import…</source>
      <translation>导入…</translation>
    </message>
    <message>
      <source>In %1   Out %2</source>
      <translation>输入 %1   输出 %2</translation>
    </message>
    <message>
      <source>Inches</source>
      <translation>英寸</translation>
    </message>
    <message>
      <source>Increase brush size</source>
      <translation>增大画笔大小</translation>
    </message>
    <message>
      <source>Increase leading</source>
      <translation>增大行距</translation>
    </message>
    <message>
      <source>Increase tracking</source>
      <translation>增大字距</translation>
    </message>
    <message>
      <source>Inner Glow</source>
      <translation>内发光</translation>
    </message>
    <message>
      <source>Inner Shadow</source>
      <translation>内阴影</translation>
    </message>
    <message>
      <source>Input %1 · Output %2</source>
      <translation>输入 %1 · 输出 %2</translation>
    </message>
    <message>
      <source>Input and output of the selected curve point.</source>
      <translation>所选曲线点的输入和输出。</translation>
    </message>
    <message>
      <source>Input black</source>
      <translation>输入黑场</translation>
    </message>
    <message>
      <source>Input white</source>
      <translation>输入白场</translation>
    </message>
    <message>
      <source>Inside</source>
      <translation>内部</translation>
    </message>
    <message>
      <source>Install Update</source>
      <translation>安装更新</translation>
    </message>
    <message>
      <source>Install and Relaunch</source>
      <translation>安装并重新启动</translation>
    </message>
    <message>
      <source>Intensity</source>
      <translation>强度</translation>
    </message>
    <message>
      <source>Inverse</source>
      <translation>反选</translation>
    </message>
    <message>
      <source>Inverse Selection</source>
      <translation>反选</translation>
    </message>
    <message>
      <source>Invert</source>
      <translation>反相</translation>
    </message>
    <message>
      <source>Invert Mask</source>
      <translation>反相蒙版</translation>
    </message>
    <message>
      <source>Invert Pixels / Mask</source>
      <translation>反相像素 / 蒙版</translation>
    </message>
    <message>
      <source>JPEG</source>
      <translation>JPEG</translation>
    </message>
    <message>
      <source>Keep Mine</source>
      <translation>保留我的版本</translation>
    </message>
    <message>
      <source>Keep Subject Clear</source>
      <translation>保持主体清晰</translation>
    </message>
    <message>
      <source>Keep the 16-bit layers' full precision, in a file about twice the size</source>
      <translation>保留 16 位图层的完整精度，文件大小约为两倍</translation>
    </message>
    <message>
      <source>Keep the source moving with the brush between strokes; off starts every stroke at the source point</source>
      <translation>在各次描边之间让来源随画笔移动；关闭时每次描边都从来源点开始</translation>
    </message>
    <message>
      <source>Keep the subject clear of the haze; off, it's hazed by its own distance, so a figure far off is misted</source>
      <translation>让主体不受雾气影响；关闭时按其距离加雾，因此远处的人物会被雾笼罩</translation>
    </message>
    <message>
      <source>Keep transparent areas</source>
      <translation>保留透明区域</translation>
    </message>
    <message>
      <source>Keeps local contrast after luminance smoothing.</source>
      <translation>在明亮度平滑后保留局部对比度。</translation>
    </message>
    <message>
      <source>Keeps this point fixed. Artwork is not scaled; cropped content remains outside the canvas.</source>
      <translation>保持此点固定。图稿不会缩放；被裁掉的内容保留在画布之外。</translation>
    </message>
    <message>
      <source>Keyboard Shortcuts</source>
      <translation>键盘快捷键</translation>
    </message>
    <message>
      <source>Keyboard Shortcuts…</source>
      <translation>键盘快捷键…</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>语言</translation>
    </message>
    <message>
      <source>Lasso</source>
      <translation>套索</translation>
    </message>
    <message>
      <source>Lasso (L)</source>
      <translation>套索 (L)</translation>
    </message>
    <message>
      <source>Lasso / cycle mode</source>
      <translation>套索 / 循环切换模式</translation>
    </message>
    <message>
      <source>Last Filter</source>
      <translation>上次滤镜</translation>
    </message>
    <message>
      <source>Last Filter: %1</source>
      <translation>上次滤镜：%1</translation>
    </message>
    <message>
      <source>Later</source>
      <translation>稍后</translation>
    </message>
    <message>
      <source>Layer</source>
      <translation>图层</translation>
    </message>
    <message>
      <source>Layer %1</source>
      <translation>图层 %1</translation>
    </message>
    <message>
      <source>Layer 1</source>
      <translation>图层 1</translation>
    </message>
    <message>
      <source>Layer Blend Mode</source>
      <translation>图层混合模式</translation>
    </message>
    <message>
      <source>Layer Mask</source>
      <translation>图层蒙版</translation>
    </message>
    <message>
      <source>Layer Opacity</source>
      <translation>图层不透明度</translation>
    </message>
    <message>
      <source>Layer effects</source>
      <translation>图层效果</translation>
    </message>
    <message>
      <source>Layer effects were discarded, so the appearance may differ.</source>
      <translation>图层效果已舍弃，外观可能有所不同。</translation>
    </message>
    <message>
      <source>Layer via Copy</source>
      <translation>通过拷贝的图层</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask</source>
      <translation>图层 › 添加图层蒙版</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask (Hide All)</source>
      <translation>图层 › 添加图层蒙版（全部隐藏）</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask Hiding Selection</source>
      <translation>图层 › 添加隐藏选区的图层蒙版</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask from Selection</source>
      <translation>图层 › 从选区添加图层蒙版</translation>
    </message>
    <message>
      <source>Layer's Pixels</source>
      <translation>图层像素</translation>
    </message>
    <message>
      <source>Layers</source>
      <translation>图层</translation>
    </message>
    <message>
      <source>Leading</source>
      <translation>行距</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>左</translation>
    </message>
    <message>
      <source>Left Edges</source>
      <translation>左边</translation>
    </message>
    <message>
      <source>Length</source>
      <translation>长度</translation>
    </message>
    <message>
      <source>Lens Correction</source>
      <translation>镜头校正</translation>
    </message>
    <message>
      <source>Lens Correction…</source>
      <translation>镜头校正…</translation>
    </message>
    <message>
      <source>Lens Effects</source>
      <translation>镜头效果</translation>
    </message>
    <message>
      <source>Lens Effects…</source>
      <translation>镜头效果…</translation>
    </message>
    <message>
      <source>Let the lights glow in the air around the subject, blending them into the background</source>
      <translation>让光源在主体周围的空气中发光，将其融入背景</translation>
    </message>
    <message>
      <source>Levels</source>
      <translation>色阶</translation>
    </message>
    <message>
      <source>Levels…</source>
      <translation>色阶…</translation>
    </message>
    <message>
      <source>Lift the lines where the picture is bright, or lower them when negative, so they swell into its shapes</source>
      <translation>在画面明亮处抬高线条，为负值时压低，使线条隆起成画面的形状</translation>
    </message>
    <message>
      <source>Lifts or lowers the brightest tones.</source>
      <translation>提亮或压暗最亮的色调。</translation>
    </message>
    <message>
      <source>Lifts or lowers the dark tones.</source>
      <translation>提亮或压暗暗色调。</translation>
    </message>
    <message>
      <source>Lifts or lowers the darkest tones.</source>
      <translation>提亮或压暗最暗的色调。</translation>
    </message>
    <message>
      <source>Lifts or lowers the light tones.</source>
      <translation>提亮或压暗亮色调。</translation>
    </message>
    <message>
      <source>Light</source>
      <translation>光线</translation>
    </message>
    <message>
      <source>Light %1</source>
      <translation>光源 %1</translation>
    </message>
    <message>
      <source>Light Blue</source>
      <translation>浅蓝色</translation>
    </message>
    <message>
      <source>Light Gray</source>
      <translation>浅灰色</translation>
    </message>
    <message>
      <source>Light Red</source>
      <translation>浅红色</translation>
    </message>
    <message>
      <source>Light blooming around the lines, like a CRT's phosphors</source>
      <translation>线条周围的光晕，如同 CRT 的荧光粉</translation>
    </message>
    <message>
      <source>Light gathered at each disc's rim, as some lenses draw it</source>
      <translation>聚集在每个圆盘边缘的光，如某些镜头所呈现</translation>
    </message>
    <message>
      <source>Light on Dark</source>
      <translation>暗底亮纹</translation>
    </message>
    <message>
      <source>Light the subject from another side as well</source>
      <translation>也从另一侧照亮主体</translation>
    </message>
    <message>
      <source>Lighten</source>
      <translation>变亮</translation>
    </message>
    <message>
      <source>Lighter Color</source>
      <translation>浅色</translation>
    </message>
    <message>
      <source>Lightness</source>
      <translation>明度</translation>
    </message>
    <message>
      <source>Lights</source>
      <translation>亮调</translation>
    </message>
    <message>
      <source>Limited to the selection</source>
      <translation>仅限于选区</translation>
    </message>
    <message>
      <source>Limits sharpening to stronger edges. Hold Alt to see the mask.</source>
      <translation>将锐化限制在较强的边缘。按住 Alt 键可查看蒙版。</translation>
    </message>
    <message>
      <source>Line</source>
      <translation>直线</translation>
    </message>
    <message>
      <source>Line Spacing</source>
      <translation>线间距</translation>
    </message>
    <message>
      <source>Line height, baseline to baseline. Empty or 0 is Auto: 120% of the font size.</source>
      <translation>行高，从基线到基线。留空或 0 为自动：字号的 120%。</translation>
    </message>
    <message>
      <source>Line layers up with each other, the selection, or the canvas when one is selected</source>
      <translation>将图层彼此对齐、与选区对齐，或在只选中一个图层时与画布对齐</translation>
    </message>
    <message>
      <source>Linear</source>
      <translation>线性</translation>
    </message>
    <message>
      <source>Linear Burn</source>
      <translation>线性加深</translation>
    </message>
    <message>
      <source>Linear Dodge (Add)</source>
      <translation>线性减淡（添加）</translation>
    </message>
    <message>
      <source>Linear Light</source>
      <translation>线性光</translation>
    </message>
    <message>
      <source>Linear blurs along the line; Radial keeps the start sharp and blurs outwards</source>
      <translation>“线性”沿直线模糊；“径向”保持起点清晰并向外模糊</translation>
    </message>
    <message>
      <source>Linear histogram with automatic vertical scaling. Tall spikes may extend beyond the graph; all tones from 0 to 255 remain included.</source>
      <translation>线性直方图，垂直方向自动缩放。过高的峰值可能超出图形；0 到 255 的所有色调都包含在内。</translation>
    </message>
    <message>
      <source>Linear runs along the line; Radial spreads out from the start point</source>
      <translation>线性沿直线渐变；径向从起点向外扩散</translation>
    </message>
    <message>
      <source>Linear splits along one direction; Radial splits outwards from a center, sharp there</source>
      <translation>“线性”沿一个方向分离；“径向”从中心向外分离，中心处保持清晰</translation>
    </message>
    <message>
      <source>Lines</source>
      <translation>直线</translation>
    </message>
    <message>
      <source>Link Layer Mask</source>
      <translation>链接图层蒙版</translation>
    </message>
    <message>
      <source>Link Mask</source>
      <translation>链接蒙版</translation>
    </message>
    <message>
      <source>Link layer and mask so they move together</source>
      <translation>链接图层和蒙版，使它们一起移动</translation>
    </message>
    <message>
      <source>Link mask: %1</source>
      <translation>链接蒙版：%1</translation>
    </message>
    <message>
      <source>Liquify</source>
      <translation>液化</translation>
    </message>
    <message>
      <source>Liquify pushes pixels · Blur softens · Smudge drags color along</source>
      <translation>液化推动像素 · 模糊柔化 · 涂抹拖动颜色</translation>
    </message>
    <message>
      <source>Load Layer Selection</source>
      <translation>载入图层选区</translation>
    </message>
    <message>
      <source>Load Mask Selection</source>
      <translation>载入蒙版选区</translation>
    </message>
    <message>
      <source>Load Profile…</source>
      <translation>载入配置文件…</translation>
    </message>
    <message>
      <source>Loading histogram…</source>
      <translation>正在载入直方图…</translation>
    </message>
    <message>
      <source>Lock Guides</source>
      <translation>锁定参考线</translation>
    </message>
    <message>
      <source>Lock aspect ratio</source>
      <translation>锁定长宽比</translation>
    </message>
    <message>
      <source>Lock aspect ratio. Hold Shift while dragging a handle to turn it the other way.</source>
      <translation>锁定长宽比。拖移控点时按住 Shift 可暂时反转。</translation>
    </message>
    <message>
      <source>Lock original aspect ratio</source>
      <translation>锁定原始长宽比</translation>
    </message>
    <message>
      <source>Long Dash</source>
      <translation>长虚线</translation>
    </message>
    <message>
      <source>Loop</source>
      <translation>循环</translation>
    </message>
    <message>
      <source>Low</source>
      <translation>低</translation>
    </message>
    <message>
      <source>Luminance</source>
      <translation>明亮度</translation>
    </message>
    <message>
      <source>Luminance Contrast</source>
      <translation>明亮度对比</translation>
    </message>
    <message>
      <source>Luminance Detail</source>
      <translation>明亮度细节</translation>
    </message>
    <message>
      <source>Luminance Range</source>
      <translation>明亮度范围</translation>
    </message>
    <message>
      <source>Luminance Shift</source>
      <translation>明亮度偏移</translation>
    </message>
    <message>
      <source>Luminance of %1.</source>
      <translation>%1的明亮度。</translation>
    </message>
    <message>
      <source>Luminosity</source>
      <translation>明度</translation>
    </message>
    <message>
      <source>Mac Patterns</source>
      <translation>Mac 图案</translation>
    </message>
    <message>
      <source>Magenta</source>
      <translation>洋红</translation>
    </message>
    <message>
      <source>Magenta / Green</source>
      <translation>洋红 / 绿色</translation>
    </message>
    <message>
      <source>Magentas</source>
      <translation>洋红</translation>
    </message>
    <message>
      <source>Magic</source>
      <translation>魔术</translation>
    </message>
    <message>
      <source>Magic (W) · Tab switches Wand and Object</source>
      <translation>魔术 (W) · Tab 在魔棒与对象之间切换</translation>
    </message>
    <message>
      <source>Magic Wand</source>
      <translation>魔棒</translation>
    </message>
    <message>
      <source>Make each dithered pixel this many pixels across, for a chunky old-screen look</source>
      <translation>让每个仿色像素宽这么多像素，呈现粗颗粒的老屏幕效果</translation>
    </message>
    <message>
      <source>Make the lines waver sideways down the screen, like a CRT losing sync</source>
      <translation>让线条沿屏幕向下左右摆动，如同失去同步的 CRT</translation>
    </message>
    <message>
      <source>Makes light and dark tones more or less different, mostly around the middle.</source>
      <translation>使亮调和暗调的差别变大或变小，主要作用于中间调。</translation>
    </message>
    <message>
      <source>Makes the color smoothing softer or tighter.</source>
      <translation>使颜色平滑更柔和或更紧密。</translation>
    </message>
    <message>
      <source>Makes the grain coarser or finer.</source>
      <translation>使颗粒更粗或更细。</translation>
    </message>
    <message>
      <source>Makes the grain smoother or more uneven.</source>
      <translation>使颗粒更平滑或更不均匀。</translation>
    </message>
    <message>
      <source>Makes the picked color lighter or darker.</source>
      <translation>使选取的颜色更亮或更暗。</translation>
    </message>
    <message>
      <source>Makes the picked color stronger or quieter.</source>
      <translation>使选取的颜色更浓或更淡。</translation>
    </message>
    <message>
      <source>Makes the selected color family lighter or darker.</source>
      <translation>使所选颜色系列更亮或更暗。</translation>
    </message>
    <message>
      <source>Makes the selected color family stronger or quieter.</source>
      <translation>使所选颜色系列更浓或更淡。</translation>
    </message>
    <message>
      <source>Makes the vignette rounder or more square.</source>
      <translation>使晕影更圆或更方。</translation>
    </message>
    <message>
      <source>Manual</source>
      <translation>手动</translation>
    </message>
    <message>
      <source>Marquee</source>
      <translation>选框</translation>
    </message>
    <message>
      <source>Marquee (M)</source>
      <translation>选框 (M)</translation>
    </message>
    <message>
      <source>Marquee / cycle shape</source>
      <translation>选框 / 循环切换形状</translation>
    </message>
    <message>
      <source>Mask</source>
      <translation>蒙版</translation>
    </message>
    <message>
      <source>Mask background</source>
      <translation>蒙版背景</translation>
    </message>
    <message>
      <source>Mask foreground</source>
      <translation>蒙版前景</translation>
    </message>
    <message>
      <source>Mask's Black Areas</source>
      <translation>蒙版的黑色区域</translation>
    </message>
    <message>
      <source>Masking</source>
      <translation>蒙版</translation>
    </message>
    <message>
      <source>Master</source>
      <translation>全图</translation>
    </message>
    <message>
      <source>Match the clicked pixel, or the average of the pixels around it</source>
      <translation>匹配点按的像素，或其周围像素的平均值</translation>
    </message>
    <message>
      <source>Medium Blue</source>
      <translation>中蓝色</translation>
    </message>
    <message>
      <source>Medium Contrast</source>
      <translation>中对比度</translation>
    </message>
    <message>
      <source>Menus</source>
      <translation>菜单</translation>
    </message>
    <message>
      <source>Merge Down</source>
      <translation>向下合并</translation>
    </message>
    <message>
      <source>Merge Group</source>
      <translation>合并编组</translation>
    </message>
    <message>
      <source>Merge Layers</source>
      <translation>合并图层</translation>
    </message>
    <message>
      <source>Meta</source>
      <translation>Meta</translation>
    </message>
    <message>
      <source>Middle left</source>
      <translation>左中</translation>
    </message>
    <message>
      <source>Middle right</source>
      <translation>右中</translation>
    </message>
    <message>
      <source>Midpoint</source>
      <translation>中点</translation>
    </message>
    <message>
      <source>Midtones</source>
      <translation>中间调</translation>
    </message>
    <message>
      <source>Millimeters</source>
      <translation>毫米</translation>
    </message>
    <message>
      <source>Missing source</source>
      <translation>缺少源</translation>
    </message>
    <message>
      <source>Mist</source>
      <translation>薄雾</translation>
    </message>
    <message>
      <source>Mixer</source>
      <translation>混色器</translation>
    </message>
    <message>
      <source>Monochromatic</source>
      <translation>单色</translation>
    </message>
    <message>
      <source>More</source>
      <translation>更多</translation>
    </message>
    <message>
      <source>More ink (darker) or less before dithering</source>
      <translation>仿色前增加墨量（更暗）或减少墨量</translation>
    </message>
    <message>
      <source>Motion Blur</source>
      <translation>动感模糊</translation>
    </message>
    <message>
      <source>Motion Blur…</source>
      <translation>动感模糊…</translation>
    </message>
    <message>
      <source>Move / Transform</source>
      <translation>移动 / 变换</translation>
    </message>
    <message>
      <source>Move / Transform (V)</source>
      <translation>移动 / 变换 (V)</translation>
    </message>
    <message>
      <source>Move / Transform tool</source>
      <translation>移动 / 变换工具</translation>
    </message>
    <message>
      <source>Move Guide</source>
      <translation>移动参考线</translation>
    </message>
    <message>
      <source>Move Layer</source>
      <translation>移动图层</translation>
    </message>
    <message>
      <source>Move Layer Down</source>
      <translation>下移图层</translation>
    </message>
    <message>
      <source>Move Layer Up</source>
      <translation>上移图层</translation>
    </message>
    <message>
      <source>Move Layers</source>
      <translation>移动图层</translation>
    </message>
    <message>
      <source>Move Out of Folder</source>
      <translation>移出文件夹</translation>
    </message>
    <message>
      <source>Move Pixels</source>
      <translation>移动像素</translation>
    </message>
    <message>
      <source>Move Selection</source>
      <translation>移动选区</translation>
    </message>
    <message>
      <source>Move selected pixels %1 1 px</source>
      <translation>将所选像素向%1移动 1 像素</translation>
    </message>
    <message>
      <source>Move selected pixels %1 10 px</source>
      <translation>将所选像素向%1移动 10 像素</translation>
    </message>
    <message>
      <source>Move the red and blue apart, for colored fringes on the lines</source>
      <translation>将红色和蓝色分开，使线条带有彩色边缘</translation>
    </message>
    <message>
      <source>Moves the picture left or right.</source>
      <translation>向左或向右移动图片。</translation>
    </message>
    <message>
      <source>Moves the picture up or down.</source>
      <translation>向上或向下移动图片。</translation>
    </message>
    <message>
      <source>Moves the vignette correction inward or outward.</source>
      <translation>将晕影校正向内或向外移动。</translation>
    </message>
    <message>
      <source>Multiply</source>
      <translation>正片叠底</translation>
    </message>
    <message>
      <source>Navigator</source>
      <translation>导航器</translation>
    </message>
    <message>
      <source>Navigator (300% and above)</source>
      <translation>导航器（300% 及以上）</translation>
    </message>
    <message>
      <source>Nearest</source>
      <translation>邻近</translation>
    </message>
    <message>
      <source>New</source>
      <translation>新建</translation>
    </message>
    <message>
      <source>New %1 Adjustment</source>
      <translation>新建%1调整</translation>
    </message>
    <message>
      <source>New Adjustment Layer</source>
      <translation>新建调整图层</translation>
    </message>
    <message>
      <source>New Blank Layer</source>
      <translation>新建空白图层</translation>
    </message>
    <message>
      <source>New Canvas</source>
      <translation>新建画布</translation>
    </message>
    <message>
      <source>New Canvas…</source>
      <translation>新建画布…</translation>
    </message>
    <message>
      <source>New Guide</source>
      <translation>新建参考线</translation>
    </message>
    <message>
      <source>New Text Layer</source>
      <translation>新建文字图层</translation>
    </message>
    <message>
      <source>New adjustment layer</source>
      <translation>新建调整图层</translation>
    </message>
    <message>
      <source>New blank layer</source>
      <translation>新建空白图层</translation>
    </message>
    <message>
      <source>New blank layer (Ctrl+Shift+N)</source>
      <translation>新建空白图层（Ctrl+Shift+N）</translation>
    </message>
    <message>
      <source>New canvas</source>
      <translation>新建画布</translation>
    </message>
    <message>
      <source>New canvas (Ctrl+N) · Drop images here for new tabs</source>
      <translation>新建画布 (Ctrl+N) · 将图像拖放到此处以新建标签页</translation>
    </message>
    <message>
      <source>New color</source>
      <translation>新颜色</translation>
    </message>
    <message>
      <source>New filter layer</source>
      <translation>新建滤镜图层</translation>
    </message>
    <message>
      <source>New folder</source>
      <translation>新建文件夹</translation>
    </message>
    <message>
      <source>New: %1 × %2 pixels · %3 uncompressed</source>
      <translation>新：%1 × %2 像素 · 未压缩 %3</translation>
    </message>
    <message>
      <source>No Update Available</source>
      <translation>没有可用的更新</translation>
    </message>
    <message>
      <source>No commands match</source>
      <translation>没有匹配的命令</translation>
    </message>
    <message>
      <source>No foreground subject was detected in this layer. Try an image with a more distinct subject.</source>
      <translation>未在此图层中检测到前景主体。请尝试主体更明显的图像。</translation>
    </message>
    <message>
      <source>No layers match the filter.</source>
      <translation>没有符合过滤条件的图层。</translation>
    </message>
    <message>
      <source>No layers yet</source>
      <translation>还没有图层</translation>
    </message>
    <message>
      <source>No lens metadata on this layer. Profile sliders set generic correction strength.</source>
      <translation>此图层没有镜头元数据。配置文件滑块设置通用的校正强度。</translation>
    </message>
    <message>
      <source>No profile</source>
      <translation>无配置文件</translation>
    </message>
    <message>
      <source>No tool selected · Press a tool's key to pick one · Space to pan</source>
      <translation>未选择工具 · 按下工具的按键以选择 · 空格键平移</translation>
    </message>
    <message>
      <source>No update feed is configured, so Velmora can’t check for updates.</source>
      <translation>未配置更新源，因此 Velmora 无法检查更新。</translation>
    </message>
    <message>
      <source>Noise Reduction</source>
      <translation>减少杂色</translation>
    </message>
    <message>
      <source>None</source>
      <translation>无</translation>
    </message>
    <message>
      <source>Normal</source>
      <translation>正常</translation>
    </message>
    <message>
      <source>Not available for this camera</source>
      <translation>此相机不可用</translation>
    </message>
    <message>
      <source>Not enough unselected, opaque image pixels to synthesize a fill. Use a smaller selection with some surrounding image.</source>
      <translation>未选中的不透明图像像素不足，无法合成填充。请使用较小的选区，并保留一些周围的图像。</translation>
    </message>
    <message>
      <source>Nothing is selected, so there’s nowhere to paint. Choose Select › Deselect (Ctrl+D) to paint anywhere.</source>
      <translation>未选择任何内容，因此无处可绘画。选取“选择 › 取消选择”(Ctrl+D) 即可在任意位置绘画。</translation>
    </message>
    <message>
      <source>Nudge %1 1 px</source>
      <translation>向%1微移 1 像素</translation>
    </message>
    <message>
      <source>Nudge %1 10 px</source>
      <translation>向%1微移 10 像素</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>好</translation>
    </message>
    <message>
      <source>Object</source>
      <translation>对象</translation>
    </message>
    <message>
      <source>Object Selection</source>
      <translation>对象选择</translation>
    </message>
    <message>
      <source>Off</source>
      <translation>关</translation>
    </message>
    <message>
      <source>Off leaves the picture as it is. Guided straightens from lines you draw on the picture.</source>
      <translation>关闭时图片保持原样。引导式根据您在图片上绘制的线条进行校正。</translation>
    </message>
    <message>
      <source>Offset</source>
      <translation>位移</translation>
    </message>
    <message>
      <source>Offset X</source>
      <translation>X 位移</translation>
    </message>
    <message>
      <source>Offset Y</source>
      <translation>Y 位移</translation>
    </message>
    <message>
      <source>Once</source>
      <translation>一次</translation>
    </message>
    <message>
      <source>One Way</source>
      <translation>单向</translation>
    </message>
    <message>
      <source>Only 8-bit RGB and CMYK Photoshop files can be imported.</source>
      <translation>只能导入 8 位 RGB 和 CMYK 的 Photoshop 文件。</translation>
    </message>
    <message>
      <source>Only print dimensions and resolution change. Pixels stay unchanged.</source>
      <translation>只更改打印尺寸和分辨率。像素保持不变。</translation>
    </message>
    <message>
      <source>Only the first text style was kept.</source>
      <translation>仅保留了第一种文字样式。</translation>
    </message>
    <message>
      <source>Opacity</source>
      <translation>不透明度</translation>
    </message>
    <message>
      <source>Opacity digit %1 (type two for exact %)</source>
      <translation>不透明度数字 %1（连按两个数字输入精确百分比）</translation>
    </message>
    <message>
      <source>Opacity percent</source>
      <translation>不透明度百分比</translation>
    </message>
    <message>
      <source>Open</source>
      <translation>打开</translation>
    </message>
    <message>
      <source>Open Project</source>
      <translation>打开项目</translation>
    </message>
    <message>
      <source>Open Project…</source>
      <translation>打开项目…</translation>
    </message>
    <message>
      <source>Open Recent</source>
      <translation>打开最近使用</translation>
    </message>
    <message>
      <source>Open in a new project tab</source>
      <translation>在新项目标签页中打开</translation>
    </message>
    <message>
      <source>Open one project at a time</source>
      <translation>一次打开一个项目</translation>
    </message>
    <message>
      <source>Open project</source>
      <translation>打开项目</translation>
    </message>
    <message>
      <source>Open “%1”?</source>
      <translation>打开“%1”？</translation>
    </message>
    <message>
      <source>Open…</source>
      <translation>打开…</translation>
    </message>
    <message>
      <source>Optics</source>
      <translation>光学</translation>
    </message>
    <message>
      <source>Oranges</source>
      <translation>橙色</translation>
    </message>
    <message>
      <source>Original</source>
      <translation>原始</translation>
    </message>
    <message>
      <source>Original %1 histogram</source>
      <translation>原始%1直方图</translation>
    </message>
    <message>
      <source>Original pixels · alpha-weighted histogram</source>
      <translation>原始像素 · 按不透明度加权的直方图</translation>
    </message>
    <message>
      <source>Original pixels · selection and alpha-weighted histogram</source>
      <translation>原始像素 · 按选区和不透明度加权的直方图</translation>
    </message>
    <message>
      <source>Other formats: TIFF, PDF and GIF</source>
      <translation>其他格式：TIFF、PDF 和 GIF</translation>
    </message>
    <message>
      <source>Outer Glow</source>
      <translation>外发光</translation>
    </message>
    <message>
      <source>Output black</source>
      <translation>输出黑场</translation>
    </message>
    <message>
      <source>Output white</source>
      <translation>输出白场</translation>
    </message>
    <message>
      <source>Outside</source>
      <translation>外部</translation>
    </message>
    <message>
      <source>Oval</source>
      <translation>椭圆</translation>
    </message>
    <message>
      <source>Overlay</source>
      <translation>叠加</translation>
    </message>
    <message>
      <source>PDF</source>
      <translation>PDF</translation>
    </message>
    <message>
      <source>PNG</source>
      <translation>PNG</translation>
    </message>
    <message>
      <source>Page</source>
      <translation>页面</translation>
    </message>
    <message>
      <source>Page %1</source>
      <translation>第 %1 页</translation>
    </message>
    <message>
      <source>Paint</source>
      <translation>绘画</translation>
    </message>
    <message>
      <source>Paint Mask</source>
      <translation>绘制蒙版</translation>
    </message>
    <message>
      <source>Paint Overlay</source>
      <translation>绘画叠加</translation>
    </message>
    <message>
      <source>Paint with the foreground color (B), or erase pixels away (E)</source>
      <translation>用前景色绘画 (B)，或擦除像素 (E)</translation>
    </message>
    <message>
      <source>Pan</source>
      <translation>平移</translation>
    </message>
    <message>
      <source>Parametric</source>
      <translation>参数</translation>
    </message>
    <message>
      <source>Parametric lifts tonal regions. Point places anchors on the curve.</source>
      <translation>参数曲线提升色调区域。点曲线在曲线上放置锚点。</translation>
    </message>
    <message>
      <source>Paste</source>
      <translation>粘贴</translation>
    </message>
    <message>
      <source>Pasted Image</source>
      <translation>粘贴的图像</translation>
    </message>
    <message>
      <source>Pause</source>
      <translation>暂停</translation>
    </message>
    <message>
      <source>Pause animation preview</source>
      <translation>暂停动画预览</translation>
    </message>
    <message>
      <source>Pause the animation preview.</source>
      <translation>暂停动画预览。</translation>
    </message>
    <message>
      <source>Pen pressure sets the opacity: a light touch paints fainter, up to the brush’s Opacity</source>
      <translation>笔压控制不透明度：轻触画得更淡，最高为画笔的不透明度</translation>
    </message>
    <message>
      <source>Pen pressure sets the size: a light touch paints a thinner line</source>
      <translation>笔压控制大小：轻触画出更细的线条</translation>
    </message>
    <message>
      <source>Percent</source>
      <translation>百分比</translation>
    </message>
    <message>
      <source>Perspective</source>
      <translation>透视</translation>
    </message>
    <message>
      <source>Perspective allows stronger keystone. Rectilinear keeps the warp gentler.</source>
      <translation>透视允许更强的梯形校正。直线投影使变形更柔和。</translation>
    </message>
    <message>
      <source>Pick another color: the next click on the picture adds it.</source>
      <translation>再选取一种颜色：在图片上的下一次单击会添加它。</translation>
    </message>
    <message>
      <source>Pin Light</source>
      <translation>点光</translation>
    </message>
    <message>
      <source>Pixel Grid (800% and above)</source>
      <translation>像素网格（800% 及以上）</translation>
    </message>
    <message>
      <source>Pixel Shape</source>
      <translation>像素形状</translation>
    </message>
    <message>
      <source>Pixel Size</source>
      <translation>像素大小</translation>
    </message>
    <message>
      <source>Pixels</source>
      <translation>像素</translation>
    </message>
    <message>
      <source>Play</source>
      <translation>播放</translation>
    </message>
    <message>
      <source>Play animation preview</source>
      <translation>播放动画预览</translation>
    </message>
    <message>
      <source>Play the animation preview.</source>
      <translation>播放动画预览。</translation>
    </message>
    <message>
      <source>Point</source>
      <translation>点</translation>
    </message>
    <message>
      <source>Point Color</source>
      <translation>点颜色</translation>
    </message>
    <message>
      <source>Point Sample</source>
      <translation>取样点</translation>
    </message>
    <message>
      <source>Points</source>
      <translation>星芒数</translation>
    </message>
    <message>
      <source>Polygonal</source>
      <translation>多边形</translation>
    </message>
    <message>
      <source>Polygonal Lasso</source>
      <translation>多边形套索</translation>
    </message>
    <message>
      <source>Position</source>
      <translation>位置</translation>
    </message>
    <message>
      <source>Positive straightens lines that bow outward (barrel); negative, lines that bow inward (pincushion).</source>
      <translation>正值拉直向外弯曲的线条（桶形）；负值拉直向内弯曲的线条（枕形）。</translation>
    </message>
    <message>
      <source>Positive values tighten the detected mask inward; negative values expand it outward</source>
      <translation>正值向内收紧检测到的蒙版；负值向外扩展</translation>
    </message>
    <message>
      <source>Preserve Details</source>
      <translation>保留细节</translation>
    </message>
    <message>
      <source>Preserve Luminosity</source>
      <translation>保持明度</translation>
    </message>
    <message>
      <source>Preserve Transparency</source>
      <translation>保留透明度</translation>
    </message>
    <message>
      <source>Preserves colored edges while color noise is reduced.</source>
      <translation>减少颜色杂色时保留彩色边缘。</translation>
    </message>
    <message>
      <source>Preserves fine texture while luminance noise is reduced.</source>
      <translation>减少明亮度杂色时保留细小纹理。</translation>
    </message>
    <message>
      <source>Preset</source>
      <translation>预设</translation>
    </message>
    <message>
      <source>Preset sizes</source>
      <translation>预设尺寸</translation>
    </message>
    <message>
      <source>Preset sizes for screens and common formats</source>
      <translation>适用于屏幕和常用格式的预设尺寸</translation>
    </message>
    <message>
      <source>Press 1–9 for 10–90%, 0 for 100%</source>
      <translation>按 1–9 设为 10–90%，按 0 设为 100%</translation>
    </message>
    <message>
      <source>Press L to switch between Freehand and Polygonal</source>
      <translation>按 L 在自由与多边形之间切换</translation>
    </message>
    <message>
      <source>Press M to switch between Rectangle and Ellipse</source>
      <translation>按 M 在矩形与椭圆之间切换</translation>
    </message>
    <message>
      <source>Press Tab to switch between Wand and Object</source>
      <translation>按 Tab 在魔棒与对象之间切换</translation>
    </message>
    <message>
      <source>Press a shortcut</source>
      <translation>按下快捷键</translation>
    </message>
    <message>
      <source>Press keys…</source>
      <translation>按下按键…</translation>
    </message>
    <message>
      <source>Pressure for opacity</source>
      <translation>笔压控制不透明度</translation>
    </message>
    <message>
      <source>Pressure for size</source>
      <translation>笔压控制大小</translation>
    </message>
    <message>
      <source>Preview</source>
      <translation>预览</translation>
    </message>
    <message>
      <source>Prism</source>
      <translation>棱镜</translation>
    </message>
    <message>
      <source>Process</source>
      <translation>处理版本</translation>
    </message>
    <message>
      <source>Profile</source>
      <translation>配置文件</translation>
    </message>
    <message>
      <source>Progressive Blur</source>
      <translation>渐进模糊</translation>
    </message>
    <message>
      <source>Progressive Blur…</source>
      <translation>渐进模糊…</translation>
    </message>
    <message>
      <source>Project tabs</source>
      <translation>项目标签页</translation>
    </message>
    <message>
      <source>Projection</source>
      <translation>投影</translation>
    </message>
    <message>
      <source>Proof Colors</source>
      <translation>校样颜色</translation>
    </message>
    <message>
      <source>Protect bright areas near the edge</source>
      <translation>保护边缘附近的明亮区域</translation>
    </message>
    <message>
      <source>Protects bright pixels while a dark vignette is applied. Used by Highlight Priority.</source>
      <translation>应用暗色晕影时保护明亮像素。用于“高光优先”。</translation>
    </message>
    <message>
      <source>Proximity Match</source>
      <translation>近似匹配</translation>
    </message>
    <message>
      <source>Pull the mask onto the image's own edges, which recovers hair and fur</source>
      <translation>将蒙版贴合到图像自身的边缘，以恢复头发和毛发</translation>
    </message>
    <message>
      <source>Pulls red and blue fringes apart toward the center to reduce color edging.</source>
      <translation>将红色和蓝色边缘朝中心拉开，以减少颜色镶边。</translation>
    </message>
    <message>
      <source>Purple Amount</source>
      <translation>紫色数量</translation>
    </message>
    <message>
      <source>Purple Hue</source>
      <translation>紫色色相</translation>
    </message>
    <message>
      <source>Purples</source>
      <translation>紫色</translation>
    </message>
    <message>
      <source>Put each pixel's brightness back afterwards, so only the color moves</source>
      <translation>之后恢复每个像素的亮度，只改变颜色</translation>
    </message>
    <message>
      <source>Quality</source>
      <translation>品质</translation>
    </message>
    <message>
      <source>Quit Velmora</source>
      <translation>退出 Velmora</translation>
    </message>
    <message>
      <source>RGB</source>
      <translation>RGB</translation>
    </message>
    <message>
      <source>RGB Split</source>
      <translation>RGB 分离</translation>
    </message>
    <message>
      <source>RGB Split…</source>
      <translation>RGB 分离…</translation>
    </message>
    <message>
      <source>RGB changes brightness. Red, green, and blue also shift the color.</source>
      <translation>RGB 改变亮度。红色、绿色和蓝色还会改变颜色。</translation>
    </message>
    <message>
      <source>RGB histogram</source>
      <translation>RGB 直方图</translation>
    </message>
    <message>
      <source>Radial</source>
      <translation>径向</translation>
    </message>
    <message>
      <source>Radius</source>
      <translation>半径</translation>
    </message>
    <message>
      <source>Range</source>
      <translation>范围</translation>
    </message>
    <message>
      <source>Ratio</source>
      <translation>比例</translation>
    </message>
    <message>
      <source>Read colors from the active layer only, or from every visible layer as shown</source>
      <translation>仅从当前图层读取颜色，或按显示效果从所有可见图层读取</translation>
    </message>
    <message>
      <source>Reading the Photoshop file…</source>
      <translation>正在读取 Photoshop 文件…</translation>
    </message>
    <message>
      <source>Reading the file to see what needs converting.</source>
      <translation>正在读取文件，查看需要转换的内容。</translation>
    </message>
    <message>
      <source>Ready when you are</source>
      <translation>随时可以开始</translation>
    </message>
    <message>
      <source>Rectangle</source>
      <translation>矩形</translation>
    </message>
    <message>
      <source>Rectangular Marquee</source>
      <translation>矩形选框</translation>
    </message>
    <message>
      <source>Rectilinear</source>
      <translation>直线投影</translation>
    </message>
    <message>
      <source>Red</source>
      <translation>红</translation>
    </message>
    <message>
      <source>Red Primary</source>
      <translation>红原色</translation>
    </message>
    <message>
      <source>Red, green, and blue of the pixel under the pointer.</source>
      <translation>指针下像素的红、绿、蓝值。</translation>
    </message>
    <message>
      <source>Redo</source>
      <translation>重做</translation>
    </message>
    <message>
      <source>Redo %1</source>
      <translation>重做%1</translation>
    </message>
    <message>
      <source>Reds</source>
      <translation>红色</translation>
    </message>
    <message>
      <source>Reduce Noise</source>
      <translation>减少杂色</translation>
    </message>
    <message>
      <source>Reduce Noise…</source>
      <translation>减少杂色…</translation>
    </message>
    <message>
      <source>Refine</source>
      <translation>细化</translation>
    </message>
    <message>
      <source>Refine Saturation</source>
      <translation>优化饱和度</translation>
    </message>
    <message>
      <source>Relative to current dimensions</source>
      <translation>相对于当前尺寸</translation>
    </message>
    <message>
      <source>Relaunch Now</source>
      <translation>立即重新启动</translation>
    </message>
    <message>
      <source>Relaunch Velmora to change the language?</source>
      <translation>要重新启动 Velmora 以更改语言吗？</translation>
    </message>
    <message>
      <source>Release Clipping Mask</source>
      <translation>释放剪贴蒙版</translation>
    </message>
    <message>
      <source>Remind Me Later</source>
      <translation>以后提醒我</translation>
    </message>
    <message>
      <source>Remove</source>
      <translation>移除</translation>
    </message>
    <message>
      <source>Remove %1</source>
      <translation>移除%1</translation>
    </message>
    <message>
      <source>Remove Background…</source>
      <translation>移除背景…</translation>
    </message>
    <message>
      <source>Remove Chromatic Aberration</source>
      <translation>删除色差</translation>
    </message>
    <message>
      <source>Remove Distortion</source>
      <translation>移去扭曲</translation>
    </message>
    <message>
      <source>Remove Links and Delete</source>
      <translation>移除链接并删除</translation>
    </message>
    <message>
      <source>Remove every guide line.</source>
      <translation>删除所有参考线。</translation>
    </message>
    <message>
      <source>Remove point</source>
      <translation>移去点</translation>
    </message>
    <message>
      <source>Remove this light</source>
      <translation>移除此光源</translation>
    </message>
    <message>
      <source>Remove this shortcut</source>
      <translation>移除此快捷键</translation>
    </message>
    <message>
      <source>Removes the lens's distortion and vignetting</source>
      <translation>去除镜头的畸变和晕影</translation>
    </message>
    <message>
      <source>Rename Layer</source>
      <translation>重命名图层</translation>
    </message>
    <message>
      <source>Rename Layer…</source>
      <translation>重命名图层…</translation>
    </message>
    <message>
      <source>Rename…</source>
      <translation>重命名…</translation>
    </message>
    <message>
      <source>Reorder Layers</source>
      <translation>重新排列图层</translation>
    </message>
    <message>
      <source>Replace</source>
      <translation>替换</translation>
    </message>
    <message>
      <source>Replace Layer Mask</source>
      <translation>替换图层蒙版</translation>
    </message>
    <message>
      <source>Replaces this curve with a straight line or a contrast curve.</source>
      <translation>将此曲线替换为直线或对比度曲线。</translation>
    </message>
    <message>
      <source>Resample</source>
      <translation>重新采样</translation>
    </message>
    <message>
      <source>Reset</source>
      <translation>复位</translation>
    </message>
    <message>
      <source>Reset </source>
      <translation>重置</translation>
    </message>
    <message>
      <source>Reset %1</source>
      <translation>重置%1</translation>
    </message>
    <message>
      <source>Reset %1 to its defaults</source>
      <translation>将%1重置为默认值</translation>
    </message>
    <message>
      <source>Reset colors</source>
      <translation>复位颜色</translation>
    </message>
    <message>
      <source>Reset curve</source>
      <translation>复位曲线</translation>
    </message>
    <message>
      <source>Resize</source>
      <translation>调整大小</translation>
    </message>
    <message>
      <source>Resizes layer pixels and applies existing transforms. Undo restores the originals.</source>
      <translation>调整图层像素大小并应用现有变换。撤销可恢复原始内容。</translation>
    </message>
    <message>
      <source>Resolution</source>
      <translation>分辨率</translation>
    </message>
    <message>
      <source>Resolution: 72 for screens, 300 for print. Click to switch.</source>
      <translation>分辨率：屏幕用 72，打印用 300。点按以切换。</translation>
    </message>
    <message>
      <source>Restore Defaults</source>
      <translation>恢复默认值</translation>
    </message>
    <message>
      <source>Result: %1 × %2 pixels</source>
      <translation>结果：%1 × %2 像素</translation>
    </message>
    <message>
      <source>Return</source>
      <translation>Return</translation>
    </message>
    <message>
      <source>Reveal All (White)</source>
      <translation>全部显示（白色）</translation>
    </message>
    <message>
      <source>Reveal Selection</source>
      <translation>显示选区</translation>
    </message>
    <message>
      <source>Reverse</source>
      <translation>反向</translation>
    </message>
    <message>
      <source>Revert</source>
      <translation>复原</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>右</translation>
    </message>
    <message>
      <source>Right Edges</source>
      <translation>右边</translation>
    </message>
    <message>
      <source>Rim Light…</source>
      <translation>边缘光…</translation>
    </message>
    <message>
      <source>Ring</source>
      <translation>光环</translation>
    </message>
    <message>
      <source>Rotate</source>
      <translation>旋转</translation>
    </message>
    <message>
      <source>Rotate Canvas 90° Clockwise</source>
      <translation>画布顺时针旋转 90°</translation>
    </message>
    <message>
      <source>Rotate Canvas 90° Counterclockwise</source>
      <translation>画布逆时针旋转 90°</translation>
    </message>
    <message>
      <source>Rotates the picture around its center.</source>
      <translation>绕中心旋转图片。</translation>
    </message>
    <message>
      <source>Roughness</source>
      <translation>粗糙度</translation>
    </message>
    <message>
      <source>Round</source>
      <translation>圆形</translation>
    </message>
    <message>
      <source>Round the rectangle's corners by this many pixels; 0 keeps them square</source>
      <translation>按此像素数将矩形的角变圆；0 保持直角</translation>
    </message>
    <message>
      <source>Roundness</source>
      <translation>圆度</translation>
    </message>
    <message>
      <source>Rulers</source>
      <translation>标尺</translation>
    </message>
    <message>
      <source>Sample</source>
      <translation>取样</translation>
    </message>
    <message>
      <source>Sample Ring</source>
      <translation>取样环</translation>
    </message>
    <message>
      <source>Sample Size</source>
      <translation>取样大小</translation>
    </message>
    <message>
      <source>Sampling</source>
      <translation>采样</translation>
    </message>
    <message>
      <source>Saturation</source>
      <translation>饱和度</translation>
    </message>
    <message>
      <source>Saturation Range</source>
      <translation>饱和度范围</translation>
    </message>
    <message>
      <source>Saturation Shift</source>
      <translation>饱和度偏移</translation>
    </message>
    <message>
      <source>Saturation and brightness</source>
      <translation>饱和度和亮度</translation>
    </message>
    <message>
      <source>Saturation of %1.</source>
      <translation>%1的饱和度。</translation>
    </message>
    <message>
      <source>Save</source>
      <translation>存储</translation>
    </message>
    <message>
      <source>Save As</source>
      <translation>存储为</translation>
    </message>
    <message>
      <source>Save As…</source>
      <translation>存储为…</translation>
    </message>
    <message>
      <source>Save Project</source>
      <translation>存储项目</translation>
    </message>
    <message>
      <source>Save Project As</source>
      <translation>项目存储为</translation>
    </message>
    <message>
      <source>Save changes to %1?</source>
      <translation>要存储对 %1 的更改吗？</translation>
    </message>
    <message>
      <source>Scale</source>
      <translation>缩放</translation>
    </message>
    <message>
      <source>Scale the export: the document stays as it is</source>
      <translation>缩放导出：文档保持不变</translation>
    </message>
    <message>
      <source>Scale width and height together, about the center</source>
      <translation>以中心为基准同时缩放宽度和高度</translation>
    </message>
    <message>
      <source>Scanlines…</source>
      <translation>扫描线…</translation>
    </message>
    <message>
      <source>Screen</source>
      <translation>滤色</translation>
    </message>
    <message>
      <source>Search Commands</source>
      <translation>搜索命令</translation>
    </message>
    <message>
      <source>Search Commands…</source>
      <translation>搜索命令…</translation>
    </message>
    <message>
      <source>Search Fonts</source>
      <translation>搜索字体</translation>
    </message>
    <message>
      <source>Search Layers</source>
      <translation>搜索图层</translation>
    </message>
    <message>
      <source>Search commands and tools</source>
      <translation>搜索命令和工具</translation>
    </message>
    <message>
      <source>Search layers</source>
      <translation>搜索图层</translation>
    </message>
    <message>
      <source>Search layers by name</source>
      <translation>按名称搜索图层</translation>
    </message>
    <message>
      <source>Search shortcuts</source>
      <translation>搜索快捷键</translation>
    </message>
    <message>
      <source>Select</source>
      <translation>选择</translation>
    </message>
    <message>
      <source>Select All</source>
      <translation>全选</translation>
    </message>
    <message>
      <source>Select Subject</source>
      <translation>选择主体</translation>
    </message>
    <message>
      <source>Select a tool</source>
      <translation>选择工具</translation>
    </message>
    <message>
      <source>Select everything except those colors, such as all but a green screen</source>
      <translation>选择这些颜色以外的所有内容，例如绿幕以外的一切</translation>
    </message>
    <message>
      <source>Select image pixels</source>
      <translation>选择图像像素</translation>
    </message>
    <message>
      <source>Select image: %1</source>
      <translation>选择图像：%1</translation>
    </message>
    <message>
      <source>Select layer mask; Alt-click to view it alone; Shift-click to enable/disable; Ctrl-click to select its black areas (Ctrl-Shift adds, Ctrl-Alt subtracts)</source>
      <translation>选择图层蒙版；按住 Alt 点按可单独查看；按住 Shift 点按可启用/停用；按住 Ctrl 点按可选择其黑色区域（Ctrl-Shift 添加，Ctrl-Alt 减去）</translation>
    </message>
    <message>
      <source>Select layers by clicking the canvas. Hold Ctrl to turn it the other way while you click.</source>
      <translation>点按画布以选择图层。点按时按住 Ctrl 可暂时反转。</translation>
    </message>
    <message>
      <source>Select mask: %1</source>
      <translation>选择蒙版：%1</translation>
    </message>
    <message>
      <source>Select only similar pixels connected to the one you click; off selects them everywhere</source>
      <translation>只选择与点按像素相连的相似像素；关闭则选择所有位置的相似像素</translation>
    </message>
    <message>
      <source>Select text: %1</source>
      <translation>选择文字：%1</translation>
    </message>
    <message>
      <source>Select this picked color.</source>
      <translation>选择此选取的颜色。</translation>
    </message>
    <message>
      <source>Select tool</source>
      <translation>选择工具</translation>
    </message>
    <message>
      <source>Selected</source>
      <translation>已选择</translation>
    </message>
    <message>
      <source>Selection %1 × %2 px</source>
      <translation>选区 %1 × %2 像素</translation>
    </message>
    <message>
      <source>Set a radius above 0 to use smooth corners.</source>
      <translation>将半径设为大于 0 才能使用平滑圆角。</translation>
    </message>
    <message>
      <source>Sets how far the glow reaches. Has no effect until Glow is raised.</source>
      <translation>设置光晕扩散的距离。提高“光晕”后才有效果。</translation>
    </message>
    <message>
      <source>Sets the brightest point. Hold Alt to see clipped highlights.</source>
      <translation>设置最亮点。按住 Alt 可查看修剪的高光。</translation>
    </message>
    <message>
      <source>Sets the darkest point. Hold Alt to see clipped shadows.</source>
      <translation>设置最暗点。按住 Alt 可查看修剪的阴影。</translation>
    </message>
    <message>
      <source>Sets where the vignette begins, from the center outward.</source>
      <translation>设置晕影从中心向外开始的位置。</translation>
    </message>
    <message>
      <source>Several layers are selected. Select just one to paint on it.</source>
      <translation>选中了多个图层。只选择一个图层即可在其上绘画。</translation>
    </message>
    <message>
      <source>Shadow Clipping Indicator</source>
      <translation>阴影修剪指示器</translation>
    </message>
    <message>
      <source>Shadows</source>
      <translation>阴影</translation>
    </message>
    <message>
      <source>Shafts</source>
      <translation>光柱</translation>
    </message>
    <message>
      <source>Shape</source>
      <translation>形状</translation>
    </message>
    <message>
      <source>Shape (U) · Shift-U switches Rectangle/Ellipse</source>
      <translation>形状 (U) · Shift-U 在矩形/椭圆之间切换</translation>
    </message>
    <message>
      <source>Shape tool</source>
      <translation>形状工具</translation>
    </message>
    <message>
      <source>Shapes</source>
      <translation>形状</translation>
    </message>
    <message>
      <source>Shapes fill with the foreground color; click to change it</source>
      <translation>形状以前景色填充；点按可更改</translation>
    </message>
    <message>
      <source>Sharpen</source>
      <translation>锐化</translation>
    </message>
    <message>
      <source>Sharpening</source>
      <translation>锐化</translation>
    </message>
    <message>
      <source>Sharpen…</source>
      <translation>锐化…</translation>
    </message>
    <message>
      <source>Shift</source>
      <translation>Shift</translation>
    </message>
    <message>
      <source>Shift Edge</source>
      <translation>移动边缘</translation>
    </message>
    <message>
      <source>Shift-U (or Tab) steps through Rectangle, Ellipse and Line</source>
      <translation>Shift-U（或 Tab）在矩形、椭圆和直线之间切换</translation>
    </message>
    <message>
      <source>Shift-click adds a color, Alt-click takes one away.</source>
      <translation>按住 Shift 点按可添加颜色，按住 Alt 点按可去除颜色。</translation>
    </message>
    <message>
      <source>Shifts how blue is interpreted.</source>
      <translation>改变蓝色的解读方式。</translation>
    </message>
    <message>
      <source>Shifts how green is interpreted.</source>
      <translation>改变绿色的解读方式。</translation>
    </message>
    <message>
      <source>Shifts how red is interpreted.</source>
      <translation>改变红色的解读方式。</translation>
    </message>
    <message>
      <source>Shifts the glow from cool to warm. Halation stays red. Has no effect until Glow is raised.</source>
      <translation>使光晕由冷变暖。“光晕边”保持红色。提高“光晕”后才有效果。</translation>
    </message>
    <message>
      <source>Shifts the picked color around the color wheel.</source>
      <translation>沿色轮移动选取的颜色。</translation>
    </message>
    <message>
      <source>Shifts the picture from blue to yellow.</source>
      <translation>使图片由蓝色偏向黄色。</translation>
    </message>
    <message>
      <source>Shifts the picture from green to mauve.</source>
      <translation>使图片由绿色偏向淡紫色。</translation>
    </message>
    <message>
      <source>Shifts the selected color family around the wheel.</source>
      <translation>沿色轮移动所选颜色系列。</translation>
    </message>
    <message>
      <source>Shifts the wheels toward shadows or highlights.</source>
      <translation>将色轮偏向阴影或高光。</translation>
    </message>
    <message>
      <source>Show</source>
      <translation>显示</translation>
    </message>
    <message>
      <source>Show </source>
      <translation>显示</translation>
    </message>
    <message>
      <source>Show %1</source>
      <translation>显示%1</translation>
    </message>
    <message>
      <source>Show %1 in the preview</source>
      <translation>在预览中显示%1</translation>
    </message>
    <message>
      <source>Show Controls</source>
      <translation>显示控件</translation>
    </message>
    <message>
      <source>Show Extras</source>
      <translation>显示额外内容</translation>
    </message>
    <message>
      <source>Show Grid</source>
      <translation>显示网格</translation>
    </message>
    <message>
      <source>Show Guides</source>
      <translation>显示参考线</translation>
    </message>
    <message>
      <source>Show Layer</source>
      <translation>显示图层</translation>
    </message>
    <message>
      <source>Show Layers</source>
      <translation>显示图层</translation>
    </message>
    <message>
      <source>Show Rulers</source>
      <translation>显示标尺</translation>
    </message>
    <message>
      <source>Show Transform Controls</source>
      <translation>显示变换控件</translation>
    </message>
    <message>
      <source>Show clipped highlights in red on the preview.</source>
      <translation>在预览中以红色显示修剪的高光。</translation>
    </message>
    <message>
      <source>Show clipped shadows in blue on the preview.</source>
      <translation>在预览中以蓝色显示修剪的阴影。</translation>
    </message>
    <message>
      <source>Show only some kinds of layer</source>
      <translation>只显示某些类型的图层</translation>
    </message>
    <message>
      <source>Show the document's own colors again</source>
      <translation>重新显示文档本身的颜色</translation>
    </message>
    <message>
      <source>Show the image again (or Alt-click the mask thumbnail)</source>
      <translation>重新显示图像（或按住 Alt 键点按蒙版缩略图）</translation>
    </message>
    <message>
      <source>Show the options to the left</source>
      <translation>显示左侧的选项</translation>
    </message>
    <message>
      <source>Show the options to the right</source>
      <translation>显示右侧的选项</translation>
    </message>
    <message>
      <source>Show the transform box and handles (Ctrl+H). When hidden, drag anywhere to move the layer.</source>
      <translation>显示变换框和控点 (Ctrl+H)。隐藏时，在任意位置拖移即可移动图层。</translation>
    </message>
    <message>
      <source>Show the whole image%1</source>
      <translation>显示整幅图像%1</translation>
    </message>
    <message>
      <source>Shrink the mask to drop the rim of background color around the subject, or grow it</source>
      <translation>收缩蒙版以去除主体周围的背景色边缘，或扩展蒙版</translation>
    </message>
    <message>
      <source>Size</source>
      <translation>大小</translation>
    </message>
    <message>
      <source>Skip This Version</source>
      <translation>跳过此版本</translation>
    </message>
    <message>
      <source>Smear</source>
      <translation>涂抹</translation>
    </message>
    <message>
      <source>Smear (R)</source>
      <translation>涂抹 (R)</translation>
    </message>
    <message>
      <source>Smear the split into streaks along its direction</source>
      <translation>沿分离方向将其涂抹成条纹</translation>
    </message>
    <message>
      <source>Smooth</source>
      <translation>平滑</translation>
    </message>
    <message>
      <source>Smooth Corners</source>
      <translation>平滑圆角</translation>
    </message>
    <message>
      <source>Smooth selection edges; turn off for hard pixel edges</source>
      <translation>平滑选区边缘；关闭则为硬像素边缘</translation>
    </message>
    <message>
      <source>Smooth the detected object outline; turn off for the raw pixel mask</source>
      <translation>平滑检测到的对象轮廓；关闭则使用原始像素蒙版</translation>
    </message>
    <message>
      <source>Smoothing</source>
      <translation>平滑</translation>
    </message>
    <message>
      <source>Smoothness</source>
      <translation>平滑度</translation>
    </message>
    <message>
      <source>Smooths colored speckles.</source>
      <translation>平滑彩色斑点。</translation>
    </message>
    <message>
      <source>Smooths grain and noise in brightness.</source>
      <translation>平滑亮度中的颗粒和杂色。</translation>
    </message>
    <message>
      <source>Smooths grain, at the cost of fine detail</source>
      <translation>平滑颗粒，但会损失细节</translation>
    </message>
    <message>
      <source>Smudge</source>
      <translation>涂抹</translation>
    </message>
    <message>
      <source>Smudge and Liquify work on a layer's pixels, not its mask.</source>
      <translation>涂抹和液化只作用于图层的像素，不作用于其蒙版。</translation>
    </message>
    <message>
      <source>Snap</source>
      <translation>对齐</translation>
    </message>
    <message>
      <source>Snap To</source>
      <translation>对齐到</translation>
    </message>
    <message>
      <source>Soft Light</source>
      <translation>柔光</translation>
    </message>
    <message>
      <source>Soften the copies, more the farther they're pushed</source>
      <translation>柔化副本，推得越远越柔和</translation>
    </message>
    <message>
      <source>Softens the edge of the vignette.</source>
      <translation>柔化晕影的边缘。</translation>
    </message>
    <message>
      <source>Solid</source>
      <translation>实线</translation>
    </message>
    <message>
      <source>Solid, dashed or dotted; dashes grow with the line's width</source>
      <translation>实线、虚线或点线；虚线段随线宽增大</translation>
    </message>
    <message>
      <source>Some dropped items couldn’t be read. Drag JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, or PDF files from your file manager.</source>
      <translation>部分拖入的项目无法读取。请从文件管理器拖入 JPEG、PNG、GIF、HEIC、HEIF、TIFF、WebP 或 PDF 文件。</translation>
    </message>
    <message>
      <source>Space</source>
      <translation>空格</translation>
    </message>
    <message>
      <source>Split Channels</source>
      <translation>拆分通道</translation>
    </message>
    <message>
      <source>Split each copy's red and blue apart, as glass does; 0 keeps the copies crisp</source>
      <translation>像玻璃那样分开每个副本的红色和蓝色；为 0 时副本保持清晰</translation>
    </message>
    <message>
      <source>Split the layer's original channels into four grayscale layers, Red, Green, Blue and Alpha, for Export As › Channel Pack. Color under fully transparent pixels can't be recovered</source>
      <translation>将图层的原始通道拆分为四个灰度图层：红、绿、蓝和 Alpha，用于“导出为 › 通道打包”。完全透明像素下的颜色无法恢复</translation>
    </message>
    <message>
      <source>Split to Layers</source>
      <translation>拆分为图层</translation>
    </message>
    <message>
      <source>Spot Healing</source>
      <translation>污点修复</translation>
    </message>
    <message>
      <source>Spot Healing Brush</source>
      <translation>污点修复画笔</translation>
    </message>
    <message>
      <source>Spot Healing Brush (J)</source>
      <translation>污点修复画笔 (J)</translation>
    </message>
    <message>
      <source>Spread</source>
      <translation>扩散</translation>
    </message>
    <message>
      <source>Spread out depths bunched together, such as a distant city, so the haze builds through them in steps; 0 keeps the depth as the model sees it</source>
      <translation>拉开挤在一起的深度（例如远处的城市），让雾气逐层累积；为 0 时保持模型给出的深度</translation>
    </message>
    <message>
      <source>Spreads a glow from the bright areas.</source>
      <translation>从明亮区域扩散光晕。</translation>
    </message>
    <message>
      <source>Square</source>
      <translation>方形</translation>
    </message>
    <message>
      <source>Starburst</source>
      <translation>星芒</translation>
    </message>
    <message>
      <source>Start of the hue range, in degrees.</source>
      <translation>色相范围的起点，以度为单位。</translation>
    </message>
    <message>
      <source>Start see-through, or with a white or black Background layer. Click to switch.</source>
      <translation>以透明开始，或使用白色或黑色背景图层。点按以切换。</translation>
    </message>
    <message>
      <source>Stop marking colors the profile can't print</source>
      <translation>不再标记该配置文件无法打印的颜色</translation>
    </message>
    <message>
      <source>Stop proofing</source>
      <translation>停止校样</translation>
    </message>
    <message>
      <source>Stop viewing the mask</source>
      <translation>停止查看蒙版</translation>
    </message>
    <message>
      <source>Straightens barrel or pincushion bending.</source>
      <translation>矫正桶形或枕形弯曲。</translation>
    </message>
    <message>
      <source>Straightens horizontal lines toward the center.</source>
      <translation>将水平线朝中心校直。</translation>
    </message>
    <message>
      <source>Straightens vertical lines toward the center.</source>
      <translation>将垂直线朝中心校直。</translation>
    </message>
    <message>
      <source>Strength</source>
      <translation>强度</translation>
    </message>
    <message>
      <source>Strengthens or weakens every color by the same amount.</source>
      <translation>以相同幅度增强或减弱所有颜色。</translation>
    </message>
    <message>
      <source>Strengthens or weakens the blue primary.</source>
      <translation>增强或减弱蓝原色。</translation>
    </message>
    <message>
      <source>Strengthens or weakens the green primary.</source>
      <translation>增强或减弱绿原色。</translation>
    </message>
    <message>
      <source>Strengthens or weakens the red primary.</source>
      <translation>增强或减弱红原色。</translation>
    </message>
    <message>
      <source>Strengthens quiet colors more than colors that are already strong, and protects skin tones.</source>
      <translation>对柔和颜色的增强多于已很浓烈的颜色，并保护肤色。</translation>
    </message>
    <message>
      <source>Stretches width relative to height.</source>
      <translation>相对于高度拉伸宽度。</translation>
    </message>
    <message>
      <source>Stroke</source>
      <translation>描边</translation>
    </message>
    <message>
      <source>Strong Contrast</source>
      <translation>强对比度</translation>
    </message>
    <message>
      <source>Style</source>
      <translation>样式</translation>
    </message>
    <message>
      <source>Subdivisions</source>
      <translation>细分</translation>
    </message>
    <message>
      <source>Subject</source>
      <translation>主体</translation>
    </message>
    <message>
      <source>Subtract</source>
      <translation>减去</translation>
    </message>
    <message>
      <source>Swap From and To: blur the start and sharpen toward the end</source>
      <translation>交换起点和终点：模糊起点，并朝终点逐渐清晰</translation>
    </message>
    <message>
      <source>Swap colors</source>
      <translation>互换颜色</translation>
    </message>
    <message>
      <source>Swap foreground and background (X)</source>
      <translation>互换前景色和背景色 (X)</translation>
    </message>
    <message>
      <source>Swap foreground/background</source>
      <translation>互换前景色/背景色</translation>
    </message>
    <message>
      <source>TIFF</source>
      <translation>TIFF</translation>
    </message>
    <message>
      <source>Tab</source>
      <translation>Tab</translation>
    </message>
    <message>
      <source>Targeted Adjustment</source>
      <translation>目标调整</translation>
    </message>
    <message>
      <source>Targeted adjustment</source>
      <translation>目标调整</translation>
    </message>
    <message>
      <source>Targeted adjustment: drag on the image to change that color's saturation, or its hue with Ctrl held</source>
      <translation>目标调整：在图像上拖移以更改该颜色的饱和度，按住 Ctrl 则更改其色相</translation>
    </message>
    <message>
      <source>Temperature</source>
      <translation>色温</translation>
    </message>
    <message>
      <source>Temporary Hand tool (hold)</source>
      <translation>临时抓手工具（按住）</translation>
    </message>
    <message>
      <source>Text</source>
      <translation>文字</translation>
    </message>
    <message>
      <source>Text Editing</source>
      <translation>文字编辑</translation>
    </message>
    <message>
      <source>Text Size</source>
      <translation>文字大小</translation>
    </message>
    <message>
      <source>Text color</source>
      <translation>文字颜色</translation>
    </message>
    <message>
      <source>Text fields keep the standard editing keys. Dialogs share the Apply/Cancel assignments above. Numeric fields use Up/Down, with Shift for larger steps. Standard desktop commands include Ctrl+Q to quit. The shortcut editor itself always uses Return to save and Esc to cancel when not recording.</source>
      <translation>文本框保留标准编辑按键。对话框共用上方的“应用/取消”分配。数字框使用上/下箭头，按住 Shift 可加大步长。标准桌面命令包括用 Ctrl+Q 退出。快捷键编辑器本身在未录制时始终用 Return 存储、用 Esc 取消。</translation>
    </message>
    <message>
      <source>Text · Double-click to edit</source>
      <translation>文字 · 连按以编辑</translation>
    </message>
    <message>
      <source>Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace normal typing.</source>
      <translation>文本编辑快捷键需要 Ctrl、Alt 或 Meta，以免取代正常输入。</translation>
    </message>
    <message>
      <source>Texture</source>
      <translation>纹理</translation>
    </message>
    <message>
      <source>That outline has too many edges to become a selection.</source>
      <translation>该轮廓的边太多，无法成为选区。</translation>
    </message>
    <message>
      <source>That profile isn’t a CMYK output profile.</source>
      <translation>该配置文件不是 CMYK 输出配置文件。</translation>
    </message>
    <message>
      <source>That selection is too detailed to outline. Try a different Tolerance, or turn on Contiguous.</source>
      <translation>该选区过于细碎，无法生成轮廓。请尝试其他容差，或打开“连续”。</translation>
    </message>
    <message>
      <source>That shape is too large. A shape can cover up to %1 megapixels.</source>
      <translation>该形状太大。形状最多可覆盖 %1 百万像素。</translation>
    </message>
    <message>
      <source>That text box exceeds the %1-pixel or %2-megapixel limit.</source>
      <translation>该文本框超出了 %1 像素或 %2 百万像素的限制。</translation>
    </message>
    <message>
      <source>The 2012 response. Calibration reaches most of the strength used by Version 6.</source>
      <translation>2012 版响应。校准可达版本 6 所用强度的大部分。</translation>
    </message>
    <message>
      <source>The Photoshop file could not be read. It may be damaged or incomplete.</source>
      <translation>无法读取该 Photoshop 文件。文件可能已损坏或不完整。</translation>
    </message>
    <message>
      <source>The Photoshop stroke isn’t supported on shape layers and was omitted.</source>
      <translation>形状图层不支持 Photoshop 描边，已省略。</translation>
    </message>
    <message>
      <source>The Photoshop text warp was omitted.</source>
      <translation>已省略 Photoshop 文字变形。</translation>
    </message>
    <message>
      <source>The aperture's shape: round wide open, a hexagon of blades, an anamorphic oval, or a cat's eye toward the edges</source>
      <translation>光圈的形状：全开时为圆形、叶片形成的六边形、变形镜头的椭圆，或边缘处的猫眼形</translation>
    </message>
    <message>
      <source>The blur where the line ends, and past it</source>
      <translation>直线终点及其之外的模糊</translation>
    </message>
    <message>
      <source>The blur where the line starts</source>
      <translation>直线起点处的模糊</translation>
    </message>
    <message>
      <source>The brush trails the pointer on a string this long, so a shaky hand still draws a smooth line</source>
      <translation>画笔以此长度的“绳子”跟随指针，即使手抖也能画出平滑的线条</translation>
    </message>
    <message>
      <source>The canvas could not be rendered. Try a smaller canvas.</source>
      <translation>无法渲染画布。请尝试更小的画布。</translation>
    </message>
    <message>
      <source>The characters to draw with, in any order: each spot gets the one whose ink best matches its tone</source>
      <translation>用于绘制的字符，顺序不限：每个位置使用墨量最符合其色调的字符</translation>
    </message>
    <message>
      <source>The copied GIFs exceed this project’s animation memory limit.</source>
      <translation>拷贝的 GIF 超出了此项目的动画内存上限。</translation>
    </message>
    <message>
      <source>The copied layers exceed this project’s %1-megapixel limit.</source>
      <translation>拷贝的图层超出了此项目 %1 百万像素的上限。</translation>
    </message>
    <message>
      <source>The copied layers weren’t pasted. %1</source>
      <translation>拷贝的图层未能粘贴。%1</translation>
    </message>
    <message>
      <source>The file </source>
      <translation>文件 </translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because %2. A save of it was interrupted, and the project as it was before that save is kept beside it as “%3”.</source>
      <translation>无法打开文件“%1”，因为%2。之前对它的一次保存被中断，保存前的项目以“%3”保留在旁边。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because it is now %2. A save of it was interrupted, and the project as it was before that save is kept beside it as “%3”. Move away what now stands at “%1” to get it back.</source>
      <translation>无法打开文件“%1”，因为它现在是%2。之前对它的一次保存被中断，保存前的项目以“%3”保留在旁边。移走现在位于“%1”的内容即可找回它。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because there is no such file.</source>
      <translation>无法打开文件“%1”，因为该文件不存在。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because “%2” beside it is %3, where Velmora keeps the project’s lock file. Move that item away and try again.</source>
      <translation>无法打开文件“%1”，因为旁边的“%2”是%3，而 Velmora 在该位置存放项目的锁定文件。请移走该项目后重试。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be saved because it was moved or deleted while it was being saved.</source>
      <translation>无法保存文件“%1”，因为它在保存过程中被移动或删除。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be saved because “%2” beside it is %3, where Velmora keeps the project’s lock file. Move that item away and try again.</source>
      <translation>无法保存文件“%1”，因为旁边的“%2”是%3，而 Velmora 在该位置存放项目的锁定文件。请移走该项目后重试。</translation>
    </message>
    <message>
      <source>The folder </source>
      <translation>文件夹 </translation>
    </message>
    <message>
      <source>The folder’s blend mode isn’t one Velmora knows. The folder will be pass-through.</source>
      <translation>无法识别该文件夹的混合模式。该文件夹将为穿透。</translation>
    </message>
    <message>
      <source>The font “%1” isn’t installed, so the text was drawn with the system font.</source>
      <translation>未安装字体“%1”，文字已用系统字体绘制。</translation>
    </message>
    <message>
      <source>The height of each line of characters</source>
      <translation>每行字符的高度</translation>
    </message>
    <message>
      <source>The image could not be encoded.</source>
      <translation>无法编码图像。</translation>
    </message>
    <message>
      <source>The image could not be read. It may be damaged or unavailable.</source>
      <translation>无法读取图像。它可能已损坏或不可用。</translation>
    </message>
    <message>
      <source>The image declares a larger picture than its file holds.</source>
      <translation>此图像声明的图片大于其文件所含的数据。</translation>
    </message>
    <message>
      <source>The layer has no pixels for its mask to cover, so the mask was left out.</source>
      <translation>该图层没有可供蒙版覆盖的像素，因此未导入蒙版。</translation>
    </message>
    <message>
      <source>The layer lay more than 1,000,000 pixels from the canvas and was moved to that distance.</source>
      <translation>该图层距画布超过 1,000,000 像素，已移到这一距离处。</translation>
    </message>
    <message>
      <source>The layer mask couldn’t be converted to 8-bit grayscale and was skipped.</source>
      <translation>图层蒙版无法转换为 8 位灰度，已跳过。</translation>
    </message>
    <message>
      <source>The layer mask is too large for the memory left for this document, so it was left out.</source>
      <translation>图层蒙版超出此文档剩余的内存，因此未导入。</translation>
    </message>
    <message>
      <source>The layer mask is turned off. Shift-click its thumbnail to turn it on, then paint.</source>
      <translation>图层蒙版已关闭。按住 Shift 点按其缩览图将其打开，然后再绘画。</translation>
    </message>
    <message>
      <source>The layer’s blend mode isn’t one Velmora knows and will be applied as Normal.</source>
      <translation>无法识别该图层的混合模式，将按“正常”应用。</translation>
    </message>
    <message>
      <source>The layer’s name was cut to its first 255 characters.</source>
      <translation>图层名称已截短为前 255 个字符。</translation>
    </message>
    <message>
      <source>The layer’s pixels are in channels this document’s color mode doesn’t read, so they were left out.</source>
      <translation>该图层的像素位于此文档的颜色模式不读取的通道中，因此未导入。</translation>
    </message>
    <message>
      <source>The new language is used from the next launch. Open projects are saved or closed as on Quit.</source>
      <translation>新语言将在下次启动时使用。打开的项目会像退出时一样被存储或关闭。</translation>
    </message>
    <message>
      <source>The object mask could not be rendered.</source>
      <translation>无法渲染对象蒙版。</translation>
    </message>
    <message>
      <source>The project </source>
      <translation>项目 </translation>
    </message>
    <message>
      <source>The project was restored</source>
      <translation>项目已恢复</translation>
    </message>
    <message>
      <source>The project was saved</source>
      <translation>项目已保存</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because %2.</source>
      <translation>无法打开项目“%1”，因为%2。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is a folder.</source>
      <translation>无法打开项目“%1”，因为其中的一个文件是文件夹。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is a symbolic link.</source>
      <translation>无法打开项目“%1”，因为其中的一个文件是符号链接。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is missing.</source>
      <translation>无法打开项目“%1”，因为其中的一个文件缺失。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is not a plain file.</source>
      <translation>无法打开项目“%1”，因为其中的一个文件不是普通文件。</translation>
    </message>
    <message>
      <source>The selected animation timeline is missing or invalid.</source>
      <translation>所选动画时间轴缺失或无效。</translation>
    </message>
    <message>
      <source>The smart object was rasterized. Linked contents can’t be edited.</source>
      <translation>智能对象已栅格化。链接的内容无法编辑。</translation>
    </message>
    <message>
      <source>The text box is larger than the canvas, so the text was imported as pixels.</source>
      <translation>文本框大于画布，因此文本已作为像素导入。</translation>
    </message>
    <message>
      <source>The text box is too large for the memory left for this document, so the text was imported as pixels.</source>
      <translation>文本框太大，超出此文档剩余的内存，因此文本已作为像素导入。</translation>
    </message>
    <message>
      <source>The text’s style data holds more values than can be read, so the text keeps the starting style.</source>
      <translation>文本的样式数据所含数值超出可读取的数量，因此文本保留起始样式。</translation>
    </message>
    <message>
      <source>The update couldn’t be downloaded intact.</source>
      <translation>未能完整下载更新。</translation>
    </message>
    <message>
      <source>The update couldn’t be saved.</source>
      <translation>无法保存更新。</translation>
    </message>
    <message>
      <source>The update feed couldn’t be reached.</source>
      <translation>无法连接更新源。</translation>
    </message>
    <message>
      <source>The update feed couldn’t be read.</source>
      <translation>无法读取更新源。</translation>
    </message>
    <message>
      <source>The update is downloaded and checked. Install it now?</source>
      <translation>更新已下载并校验。要立即安装吗？</translation>
    </message>
    <message>
      <source>The vector shape is far larger than the canvas, so the layer keeps its own pixels.</source>
      <translation>矢量形状远大于画布，因此图层保留其自身像素。</translation>
    </message>
    <message>
      <source>The vector shape is larger than 30,000 pixels a side or 200 megapixels, so it was left out.</source>
      <translation>矢量形状的边长超过 30,000 像素或面积超过 2 亿像素，因此未导入。</translation>
    </message>
    <message>
      <source>The vector shape is larger than 30,000 pixels a side or 200 megapixels, so the layer keeps its own pixels.</source>
      <translation>矢量形状的边长超过 30,000 像素或面积超过 2 亿像素，因此图层保留其自身像素。</translation>
    </message>
    <message>
      <source>The vector shape is too large for the memory left for this document, so it was left out.</source>
      <translation>矢量形状超出此文档剩余的内存，因此未导入。</translation>
    </message>
    <message>
      <source>The vector shape is too large for the memory left for this document, so the layer keeps its own pixels.</source>
      <translation>矢量形状超出此文档剩余的内存，因此图层保留其自身像素。</translation>
    </message>
    <message>
      <source>The vector shape’s path and stroke would take too long to draw, so it was left out.</source>
      <translation>矢量形状的路径和描边绘制耗时过长，因此未导入。</translation>
    </message>
    <message>
      <source>There isn’t enough memory to make that selection.</source>
      <translation>内存不足，无法创建该选区。</translation>
    </message>
    <message>
      <source>These layers supply live masks</source>
      <translation>这些图层提供实时蒙版</translation>
    </message>
    <message>
      <source>Thickness</source>
      <translation>粗细</translation>
    </message>
    <message>
      <source>This Layer</source>
      <translation>当前图层</translation>
    </message>
    <message>
      <source>This PDF is password-protected. Save an unlocked copy, then import that.</source>
      <translation>此 PDF 受密码保护。请存储一份未加锁的副本，然后导入该副本。</translation>
    </message>
    <message>
      <source>This Photoshop file gives a length beyond the largest a file can hold. It may be damaged.</source>
      <translation>此 Photoshop 文件给出的长度超过了文件所能容纳的最大值。文件可能已损坏。</translation>
    </message>
    <message>
      <source>This Photoshop file uses a format version Velmora can’t read.</source>
      <translation>此 Photoshop 文件使用了 Velmora 无法读取的格式版本。</translation>
    </message>
    <message>
      <source>This Photoshop file uses a layer compression method that isn’t supported.</source>
      <translation>此 Photoshop 文件使用了不受支持的图层压缩方式。</translation>
    </message>
    <message>
      <source>This Photoshop layer type isn’t supported and was imported as pixels.</source>
      <translation>不支持此 Photoshop 图层类型，已作为像素导入。</translation>
    </message>
    <message>
      <source>This adjustment type isn’t supported and was skipped.</source>
      <translation>不支持此调整类型，已跳过。</translation>
    </message>
    <message>
      <source>This animation has more than </source>
      <translation>此动画超过 </translation>
    </message>
    <message>
      <source>This clipping mask’s base isn’t supported, so clipping was skipped.</source>
      <translation>不支持此剪贴蒙版的基底图层，已跳过剪贴。</translation>
    </message>
    <message>
      <source>This file has no lens profile</source>
      <translation>此文件没有镜头配置文件</translation>
    </message>
    <message>
      <source>This import exceeds the current </source>
      <translation>此次导入超出了当前的 </translation>
    </message>
    <message>
      <source>This import is %1 × %2 pixels, more than the %3-megapixel limit of one image.</source>
      <translation>此导入为 %1 × %2 像素，超过单张图像 %3 百万像素的上限。</translation>
    </message>
    <message>
      <source>This import is %1 × %2 pixels; each side must be 1 to %3 pixels.</source>
      <translation>此导入为 %1 × %2 像素；每边须为 1 至 %3 像素。</translation>
    </message>
    <message>
      <source>This import would pass the project’s layer limit: a project holds at most </source>
      <translation>此次导入将超出项目的图层上限：一个项目最多容纳 </translation>
    </message>
    <message>
      <source>This is not a valid Velmora project, or its metadata is damaged.</source>
      <translation>这不是有效的 Velmora 项目，或其元数据已损坏。</translation>
    </message>
    <message>
      <source>This layer is beyond what a project can hold and was not imported.</source>
      <translation>此图层超出项目容量，没有导入。</translation>
    </message>
    <message>
      <source>This layer supplies a live mask</source>
      <translation>此图层提供实时蒙版</translation>
    </message>
    <message>
      <source>This part of the picture cannot be drawn.</source>
      <translation>无法绘制图片的这一部分。</translation>
    </message>
    <message>
      <source>This project exceeds the supported canvas, layer, file-size, or </source>
      <translation>此项目超出了支持的画布、图层、文件大小或 </translation>
    </message>
    <message>
      <source>This project uses format version </source>
      <translation>此项目使用的格式版本为 </translation>
    </message>
    <message>
      <source>Three-Way</source>
      <translation>三向</translation>
    </message>
    <message>
      <source>Three-Way shows shadows, midtones, and highlights. The other choices show one wheel.</source>
      <translation>三向显示阴影、中间调和高光。其他选项显示单个色轮。</translation>
    </message>
    <message>
      <source>Threshold</source>
      <translation>阈值</translation>
    </message>
    <message>
      <source>Tint</source>
      <translation>色调</translation>
    </message>
    <message>
      <source>To</source>
      <translation>终点</translation>
    </message>
    <message>
      <source>Toggle Clipping Mask</source>
      <translation>切换剪贴蒙版</translation>
    </message>
    <message>
      <source>Toggle Fullscreen</source>
      <translation>切换全屏</translation>
    </message>
    <message>
      <source>Toggle Fullscreen: the canvas alone on black (Esc also leaves)</source>
      <translation>切换全屏：仅在黑色背景上显示画布（按 Esc 也可退出）</translation>
    </message>
    <message>
      <source>Toggle Levels preview</source>
      <translation>切换色阶预览</translation>
    </message>
    <message>
      <source>Tolerance</source>
      <translation>容差</translation>
    </message>
    <message>
      <source>Tonal Contrast</source>
      <translation>色调对比度</translation>
    </message>
    <message>
      <source>Tonal Contrast…</source>
      <translation>色调对比度…</translation>
    </message>
    <message>
      <source>Tones</source>
      <translation>色调数</translation>
    </message>
    <message>
      <source>Tones from black on the left to white on the right: blacks, shadows, midtones, highlights, whites. Right-click to show the vectorscope.</source>
      <translation>色调从左侧的黑色到右侧的白色：黑色、阴影、中间调、高光、白色。右键点按可显示矢量示波器。</translation>
    </message>
    <message>
      <source>Tones per channel: 2 is pure black and white</source>
      <translation>每个通道的色调数：2 为纯黑白</translation>
    </message>
    <message>
      <source>Tool › %1</source>
      <translation>工具 › %1</translation>
    </message>
    <message>
      <source>Top</source>
      <translation>顶部</translation>
    </message>
    <message>
      <source>Top Edges</source>
      <translation>顶边</translation>
    </message>
    <message>
      <source>Top Left Pixel Color</source>
      <translation>左上角像素颜色</translation>
    </message>
    <message>
      <source>Top center</source>
      <translation>顶部居中</translation>
    </message>
    <message>
      <source>Top left</source>
      <translation>左上</translation>
    </message>
    <message>
      <source>Top right</source>
      <translation>右上</translation>
    </message>
    <message>
      <source>Tracking</source>
      <translation>字距</translation>
    </message>
    <message>
      <source>Transform</source>
      <translation>变换</translation>
    </message>
    <message>
      <source>Transform Layer</source>
      <translation>变换图层</translation>
    </message>
    <message>
      <source>Transform Layer / Selection</source>
      <translation>变换图层 / 选区</translation>
    </message>
    <message>
      <source>Transform Layer Mask</source>
      <translation>变换图层蒙版</translation>
    </message>
    <message>
      <source>Transform Layers</source>
      <translation>变换图层</translation>
    </message>
    <message>
      <source>Transform Mask</source>
      <translation>变换蒙版</translation>
    </message>
    <message>
      <source>Transform Selection</source>
      <translation>变换选区</translation>
    </message>
    <message>
      <source>Transparency</source>
      <translation>透明度</translation>
    </message>
    <message>
      <source>Transparency kept · sRGB</source>
      <translation>保留透明度 · sRGB</translation>
    </message>
    <message>
      <source>Transparent</source>
      <translation>透明</translation>
    </message>
    <message>
      <source>Transparent Pixels</source>
      <translation>透明像素</translation>
    </message>
    <message>
      <source>Transparent canvas</source>
      <translation>透明画布</translation>
    </message>
    <message>
      <source>Trim</source>
      <translation>裁切</translation>
    </message>
    <message>
      <source>Trim Away</source>
      <translation>裁切掉</translation>
    </message>
    <message>
      <source>Trim…</source>
      <translation>裁切…</translation>
    </message>
    <message>
      <source>Two Colors</source>
      <translation>双色</translation>
    </message>
    <message>
      <source>Type</source>
      <translation>文字</translation>
    </message>
    <message>
      <source>Type (T)</source>
      <translation>文字 (T)</translation>
    </message>
    <message>
      <source>Type tool</source>
      <translation>文字工具</translation>
    </message>
    <message>
      <source>Underlying pixels · alpha-weighted histogram</source>
      <translation>下方像素 · 按不透明度加权的直方图</translation>
    </message>
    <message>
      <source>Undo</source>
      <translation>撤销</translation>
    </message>
    <message>
      <source>Undo %1</source>
      <translation>撤销%1</translation>
    </message>
    <message>
      <source>Ungroup Layers</source>
      <translation>取消图层编组</translation>
    </message>
    <message>
      <source>Uniform</source>
      <translation>平均分布</translation>
    </message>
    <message>
      <source>Units</source>
      <translation>单位</translation>
    </message>
    <message>
      <source>Units: pixels, inches, centimeters or millimeters. Click to switch.</source>
      <translation>单位：像素、英寸、厘米或毫米。点按以切换。</translation>
    </message>
    <message>
      <source>Unlink Layer Mask</source>
      <translation>取消链接图层蒙版</translation>
    </message>
    <message>
      <source>Unlink Mask</source>
      <translation>取消链接蒙版</translation>
    </message>
    <message>
      <source>Unlink layer and mask to move or transform them separately</source>
      <translation>取消链接图层和蒙版，以便分别移动或变换</translation>
    </message>
    <message>
      <source>Unlink mask: %1</source>
      <translation>取消链接蒙版：%1</translation>
    </message>
    <message>
      <source>Untitled</source>
      <translation>未命名</translation>
    </message>
    <message>
      <source>Untitled %1</source>
      <translation>未命名 %1</translation>
    </message>
    <message>
      <source>Up</source>
      <translation>上</translation>
    </message>
    <message>
      <source>Up to 256 colors · sRGB</source>
      <translation>最多 256 色 · sRGB</translation>
    </message>
    <message>
      <source>Update Error</source>
      <translation>更新出错</translation>
    </message>
    <message>
      <source>Updating…</source>
      <translation>正在更新…</translation>
    </message>
    <message>
      <source>Upright</source>
      <translation>自动垂直</translation>
    </message>
    <message>
      <source>Use 1–%1 pixels per side, up to %2 megapixels, and 1–9,600 pixels/inch.</source>
      <translation>请使用每边 1–%1 像素、不超过 %2 百万像素、1–9,600 像素/英寸。</translation>
    </message>
    <message>
      <source>Use a CMYK ICC profile, such as the one your printer gave you</source>
      <translation>使用 CMYK ICC 配置文件，例如打印商提供的配置文件</translation>
    </message>
    <message>
      <source>Use gridlines every 2–%1 pixels and 1–64 subdivisions, no more than the pixels between gridlines.</source>
      <translation>请使用每 2–%1 像素一条网格线和 1–64 个细分，细分数不超过网格线间的像素数。</translation>
    </message>
    <message>
      <source>Use smooth squircle corners at 60% smoothing, matching Figma's iOS setting</source>
      <translation>使用 60% 平滑度的超椭圆圆角，与 Figma 的 iOS 设置一致</translation>
    </message>
    <message>
      <source>Vector shape was rasterized to pixels.</source>
      <translation>矢量形状已栅格化为像素。</translation>
    </message>
    <message>
      <source>Vectorscope</source>
      <translation>矢量示波器</translation>
    </message>
    <message>
      <source>Velmora</source>
      <translation>Velmora</translation>
    </message>
    <message>
      <source>Velmora Projects</source>
      <translation>Velmora 项目</translation>
    </message>
    <message>
      <source>Velmora projects</source>
      <translation>Velmora 项目</translation>
    </message>
    <message>
      <source>Velmora will convert these Photoshop features. Nothing is applied until you continue.</source>
      <translation>Velmora 将转换以下 Photoshop 功能。在你继续之前不会应用任何更改。</translation>
    </message>
    <message>
      <source>Version 1</source>
      <translation>版本 1</translation>
    </message>
    <message>
      <source>Version 2</source>
      <translation>版本 2</translation>
    </message>
    <message>
      <source>Version 3</source>
      <translation>版本 3</translation>
    </message>
    <message>
      <source>Version 4</source>
      <translation>版本 4</translation>
    </message>
    <message>
      <source>Version 5</source>
      <translation>版本 5</translation>
    </message>
    <message>
      <source>Version 6</source>
      <translation>版本 6</translation>
    </message>
    <message>
      <source>Vertical</source>
      <translation>垂直</translation>
    </message>
    <message>
      <source>Vertical Centers</source>
      <translation>垂直居中</translation>
    </message>
    <message>
      <source>Vertical Spacing</source>
      <translation>垂直间距</translation>
    </message>
    <message>
      <source>Vertical ruler</source>
      <translation>垂直标尺</translation>
    </message>
    <message>
      <source>Vibrance</source>
      <translation>自然饱和度</translation>
    </message>
    <message>
      <source>View</source>
      <translation>视图</translation>
    </message>
    <message>
      <source>Vignette</source>
      <translation>暗角</translation>
    </message>
    <message>
      <source>Vignette…</source>
      <translation>暗角…</translation>
    </message>
    <message>
      <source>Vignetting</source>
      <translation>晕影</translation>
    </message>
    <message>
      <source>Visualize Range</source>
      <translation>可视化范围</translation>
    </message>
    <message>
      <source>Vivid Light</source>
      <translation>亮光</translation>
    </message>
    <message>
      <source>Volumetric Light…</source>
      <translation>体积光…</translation>
    </message>
    <message>
      <source>W</source>
      <translation>宽</translation>
    </message>
    <message>
      <source>Wand</source>
      <translation>魔棒</translation>
    </message>
    <message>
      <source>Warmth</source>
      <translation>暖度</translation>
    </message>
    <message>
      <source>Weakens green fringes inside the green hue range.</source>
      <translation>减弱绿色色相范围内的绿色边缘。</translation>
    </message>
    <message>
      <source>Weakens purple fringes inside the purple hue range.</source>
      <translation>减弱紫色色相范围内的紫色边缘。</translation>
    </message>
    <message>
      <source>What fills the %1 channel: a layer or group read as grayscale, or solid black or white</source>
      <translation>填充 %1 通道的内容：按灰度读取的图层或编组，或纯黑、纯白</translation>
    </message>
    <message>
      <source>What’s new
</source>
      <translation>新功能
</translation>
    </message>
    <message>
      <source>Where the light comes from, behind the subject: 0° from the right, 90° from above</source>
      <translation>光线从主体后方的哪个方向射来：0° 来自右侧，90° 来自上方</translation>
    </message>
    <message>
      <source>Which way the colors spread</source>
      <translation>颜色分开的方向</translation>
    </message>
    <message>
      <source>Which way the copies step</source>
      <translation>副本排列的方向</translation>
    </message>
    <message>
      <source>White</source>
      <translation>白色</translation>
    </message>
    <message>
      <source>White Balance</source>
      <translation>白平衡</translation>
    </message>
    <message>
      <source>White Balance Selector</source>
      <translation>白平衡选择器</translation>
    </message>
    <message>
      <source>White canvas</source>
      <translation>白色画布</translation>
    </message>
    <message>
      <source>White · Reveal</source>
      <translation>白色 · 显示</translation>
    </message>
    <message>
      <source>Whites</source>
      <translation>白色</translation>
    </message>
    <message>
      <source>Width</source>
      <translation>宽度</translation>
    </message>
    <message>
      <source>Width in pixels; the height follows, keeping the proportions</source>
      <translation>以像素为单位的宽度；高度随之变化，保持比例</translation>
    </message>
    <message>
      <source>Width:Height</source>
      <translation>宽:高</translation>
    </message>
    <message>
      <source>Width:height, such as 4:5 or 3:2</source>
      <translation>宽:高，例如 4:5 或 3:2</translation>
    </message>
    <message>
      <source>Wobble</source>
      <translation>抖动</translation>
    </message>
    <message>
      <source>Working…</source>
      <translation>正在处理…</translation>
    </message>
    <message>
      <source>Yellow</source>
      <translation>黄色</translation>
    </message>
    <message>
      <source>Yellow / Blue</source>
      <translation>黄色 / 蓝色</translation>
    </message>
    <message>
      <source>Yellows</source>
      <translation>黄色</translation>
    </message>
    <message>
      <source>Your changes will be lost if you don’t save them.</source>
      <translation>如果不存储，你的更改将会丢失。</translation>
    </message>
    <message>
      <source>You’re up to date!</source>
      <translation>已是最新版本！</translation>
    </message>
    <message>
      <source>Zoom</source>
      <translation>缩放</translation>
    </message>
    <message>
      <source>Zoom (Z)</source>
      <translation>缩放 (Z)</translation>
    </message>
    <message>
      <source>Zoom In</source>
      <translation>放大</translation>
    </message>
    <message>
      <source>Zoom Out</source>
      <translation>缩小</translation>
    </message>
    <message>
      <source>Zoom in (Ctrl++)</source>
      <translation>放大 (Ctrl++)</translation>
    </message>
    <message>
      <source>Zoom in%1, now %2. At 100% each pixel of the export is one pixel of the screen</source>
      <translation>放大%1，当前 %2。在 100% 时，导出的每个像素对应屏幕上的一个像素</translation>
    </message>
    <message>
      <source>Zoom out (Ctrl+-)</source>
      <translation>缩小 (Ctrl+-)</translation>
    </message>
    <message>
      <source>Zoom out%1, now %2</source>
      <translation>缩小%1，当前 %2</translation>
    </message>
    <message>
      <source>Zoom percentage</source>
      <translation>缩放百分比</translation>
    </message>
    <message>
      <source>Zoom percentage (0.1–3200%). Press Return to apply.</source>
      <translation>缩放百分比（0.1–3200%）。按回车键应用。</translation>
    </message>
    <message>
      <source>Zoom tool</source>
      <translation>缩放工具</translation>
    </message>
    <message>
      <source>Zooms the transformed picture within the frame.</source>
      <translation>在画框内缩放变换后的图片。</translation>
    </message>
    <message>
      <source>a file that isn’t a Velmora project</source>
      <translation>不是 Velmora 项目的文件</translation>
    </message>
    <message>
      <source>a folder</source>
      <translation>文件夹</translation>
    </message>
    <message>
      <source>a folder that isn’t a Velmora project</source>
      <translation>不是 Velmora 项目的文件夹</translation>
    </message>
    <message>
      <source>a folder whose manifest is too large for Velmora to check</source>
      <translation>清单过大、Velmora 无法检查的文件夹</translation>
    </message>
    <message>
      <source>a link to a file that isn’t a Velmora project</source>
      <translation>指向非 Velmora 项目文件的链接</translation>
    </message>
    <message>
      <source>a link to a folder that isn’t a Velmora project</source>
      <translation>指向非 Velmora 项目文件夹的链接</translation>
    </message>
    <message>
      <source>a link to a folder whose manifest is too large for Velmora to check</source>
      <translation>指向清单过大、Velmora 无法检查的文件夹的链接</translation>
    </message>
    <message>
      <source>a link to an item that doesn’t exist</source>
      <translation>指向不存在的项目的链接</translation>
    </message>
    <message>
      <source>a link to an item that isn’t a plain file</source>
      <translation>指向非普通文件的项目的链接</translation>
    </message>
    <message>
      <source>a named pipe</source>
      <translation>命名管道</translation>
    </message>
    <message>
      <source>a symbolic link</source>
      <translation>符号链接</translation>
    </message>
    <message>
      <source>an item that isn’t a plain file</source>
      <translation>非普通文件的项目</translation>
    </message>
    <message>
      <source>cm</source>
      <translation>厘米</translation>
    </message>
    <message>
      <source>in</source>
      <translation>英寸</translation>
    </message>
    <message>
      <source>its folder doesn’t exist</source>
      <translation>其文件夹不存在</translation>
    </message>
    <message>
      <source>its name is too long</source>
      <translation>其名称过长</translation>
    </message>
    <message>
      <source>layer.background</source>
      <translation>背景</translation>
    </message>
    <message>
      <source>mm</source>
      <translation>毫米</translation>
    </message>
    <message>
      <source>of an input/output error</source>
      <translation>发生了输入/输出错误</translation>
    </message>
    <message>
      <source>pixels</source>
      <translation>像素</translation>
    </message>
    <message>
      <source>pixels/inch</source>
      <translation>像素/英寸</translation>
    </message>
    <message>
      <source>px</source>
      <translation>像素</translation>
    </message>
    <message>
      <source>sRGB</source>
      <translation>sRGB</translation>
    </message>
    <message>
      <source>sRGB · Transparent</source>
      <translation>sRGB · 透明</translation>
    </message>
    <message>
      <source>the disk is full</source>
      <translation>磁盘已满</translation>
    </message>
    <message>
      <source>the disk quota is used up</source>
      <translation>磁盘配额已用完</translation>
    </message>
    <message>
      <source>the volume is read-only</source>
      <translation>该卷为只读</translation>
    </message>
    <message>
      <source>there is no such file</source>
      <translation>该文件不存在</translation>
    </message>
    <message>
      <source>too many files are open</source>
      <translation>打开的文件过多</translation>
    </message>
    <message>
      <source>you don’t have permission</source>
      <translation>你没有权限</translation>
    </message>
    <message>
      <source>·</source>
      <translation>·</translation>
    </message>
    <message>
      <source>“%1” already exists, so the project wasn’t saved over it.</source>
      <translation>“%1”已存在，因此项目未覆盖保存到它上面。</translation>
    </message>
    <message>
      <source>“%1” already exists. Replace it?</source>
      <translation>“%1”已存在。要替换它吗？</translation>
    </message>
    <message>
      <source>“%1” couldn’t be opened because it is a folder without a project manifest, not a Velmora project.</source>
      <translation>无法打开“%1”，因为它是没有项目清单的文件夹，而不是 Velmora 项目。</translation>
    </message>
    <message>
      <source>“%1” has no images to import.</source>
      <translation>“%1”中没有可导入的图像。</translation>
    </message>
    <message>
      <source>“%1” has nothing to export</source>
      <translation>“%1”没有可导出的内容</translation>
    </message>
    <message>
      <source>“%1” holds “%2”, which Velmora didn’t put there and can’t keep, so the project wasn’t saved over it. Move it out of the project and save again.</source>
      <translation>“%1”中有“%2”，它不是 Velmora 放入的，也无法保留，因此项目未覆盖保存。请将它移出项目后再保存。</translation>
    </message>
    <message>
      <source>“%1” is a folder, which has no pixels of its own. Paint on a layer inside it, or on the folder’s mask.</source>
      <translation>“%1”是文件夹，没有自己的像素。请在其中的图层或文件夹的蒙版上绘画。</translation>
    </message>
    <message>
      <source>“%1” is an adjustment layer, with no pixels to paint. Paint on its mask instead.</source>
      <translation>“%1”是调整图层，没有可绘画的像素。请改为在其蒙版上绘画。</translation>
    </message>
    <message>
      <source>“%1” is hidden, or inside a hidden folder. Show it to paint on it.</source>
      <translation>“%1”已隐藏，或位于隐藏的文件夹中。显示后才能在其上绘画。</translation>
    </message>
    <message>
      <source>“%1” is now %2, so the project wasn’t saved over it. A save of it was interrupted, and the project as it was before that save is kept beside it as “%3”. Move away what now stands at “%1” to get it back, or choose another name.</source>
      <translation>“%1”现在是%2，因此没有覆盖保存该项目。之前对它的一次保存被中断，保存前的项目以“%3”保留在旁边。移走现在位于“%1”的内容即可找回它，或选择其他名称。</translation>
    </message>
    <message>
      <source>“%1” was changed on disk.</source>
      <translation>“%1”已在磁盘上被更改。</translation>
    </message>
    <message>
      <source>“%1” was saved, but the system couldn’t confirm that it is safely on the disk (%2). Save again before you rely on it.</source>
      <translation>“%1”已保存，但系统无法确认它已安全写入磁盘（%2）。在依赖它之前请再保存一次。</translation>
    </message>
    <message>
      <source>“%1” was saved. An earlier save of it was interrupted, and the project as it was before that save is kept beside it as “%2”, because what stood at “%1” wasn’t the project that save replaced. Open or move that copy if you need it.</source>
      <translation>“%1”已保存。之前对它的一次保存被中断，保存前的项目以“%2”保留在旁边，因为原先位于“%1”的并不是那次保存所替换的项目。如需要，请打开或移走该副本。</translation>
    </message>
    <message>
      <source>“%1” wasn’t done. %2</source>
      <translation>未能完成“%1”。%2</translation>
    </message>
  </context>
</TS>

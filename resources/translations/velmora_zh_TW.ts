<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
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
      <translation>無法建立</translation>
    </message>
    <message>
      <source> couldn’t be opened</source>
      <translation>無法開啟</translation>
    </message>
    <message>
      <source> couldn’t be saved</source>
      <translation>無法儲存</translation>
    </message>
    <message>
      <source> frames, </source>
      <translation> 幀，</translation>
    </message>
    <message>
      <source> frames, which exceeds the current timeline limit.</source>
      <translation> 幀，超出了當前時間軸的上限。</translation>
    </message>
    <message>
      <source> holds a manifest larger than 4 MiB, which Velmora can’t check, so the project wasn’t saved over it. Choose another name.</source>
      <translation>的清單大於 4 MiB，Velmora 無法檢查，因此沒有覆寫儲存該專案。請選擇其他名稱。</translation>
    </message>
    <message>
      <source> in the preview</source>
      <translation>（在預覽中）</translation>
    </message>
    <message>
      <source> is a file that isn’t a Velmora project, so the project wasn’t saved over it. Choose another name.</source>
      <translation>是一個不屬於 Velmora 專案的檔案，因此專案未覆蓋儲存到它上面。請選擇其他名稱。</translation>
    </message>
    <message>
      <source> is a folder that isn’t a Velmora project, so the project wasn’t saved over it. Choose another name.</source>
      <translation>是一個不屬於 Velmora 專案的資料夾，因此專案未覆蓋儲存到它上面。請選擇其他名稱。</translation>
    </message>
    <message>
      <source> is a link to a file that isn’t a Velmora project, so the project wasn’t saved there. Choose another name.</source>
      <translation>是指向非 Velmora 專案檔案的連結，因此專案未儲存到那裡。請選擇其他名稱。</translation>
    </message>
    <message>
      <source> is a link to a folder that isn’t a Velmora project, so the project wasn’t saved there. Choose another name.</source>
      <translation>是指向非 Velmora 專案資料夾的連結，因此專案未儲存到那裡。請選擇其他名稱。</translation>
    </message>
    <message>
      <source> is a link to an item that doesn’t exist, so the project wasn’t saved. Choose another name.</source>
      <translation>是指向不存在專案的連結，因此專案未儲存。請選擇其他名稱。</translation>
    </message>
    <message>
      <source> is being opened elsewhere, by another window or program. Try again in a moment.</source>
      <translation>正在別處（另一個視窗或程式）開啟。請稍後再試。</translation>
    </message>
    <message>
      <source> is being saved elsewhere, by another window or program. Try again when that save has finished.</source>
      <translation>正在別處（另一個視窗或程式）儲存。請在該儲存完成後再試。</translation>
    </message>
    <message>
      <source> layers, and fewer when their names are long.</source>
      <translation> 個圖層，名稱較長時會更少。</translation>
    </message>
    <message>
      <source> megapixels across all exported frames, and 512 MiB of encoded data. Reduce the export size or frame count.</source>
      <translation> 百萬畫素（所有匯出幀合計）和 512 MiB 的編碼資料。請減小匯出尺寸或幀數。</translation>
    </message>
    <message>
      <source> megapixels and </source>
      <translation> 百萬畫素和 </translation>
    </message>
    <message>
      <source> only in case, is being saved elsewhere, by another window or program. Try again when that save has finished.</source>
      <translation>僅大小寫不同）正在別處（另一個視窗或程式）儲存。請在該儲存完成後再試。</translation>
    </message>
    <message>
      <source> pixels per side.</source>
      <translation> 畫素每邊。</translation>
    </message>
    <message>
      <source> to its defaults</source>
      <translation>為預設值</translation>
    </message>
    <message>
      <source> uncompressed RGBA canvas</source>
      <translation> 未壓縮 RGBA 畫布</translation>
    </message>
    <message>
      <source> · %1 DPI: %2 × %3 pixels</source>
      <translation> · %1 DPI：%2 × %3 畫素</translation>
    </message>
    <message>
      <source>%1 %2</source>
      <translation>%1 %2</translation>
    </message>
    <message>
      <source>%1 %2 is now available — you have %3. Would you like to download it now?</source>
      <translation>%1 %2 現已推出 — 你的版本是 %3。要立即下載嗎？</translation>
    </message>
    <message>
      <source>%1 %2 is ready to install — you have %3.</source>
      <translation>%1 %2 已可安裝 — 你的版本是 %3。</translation>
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
      <translation>%1選區</translation>
    </message>
    <message>
      <source>%1 by 10</source>
      <translation>%1（步長 10）</translation>
    </message>
    <message>
      <source>%1 bytes</source>
      <translation>%1 位元組</translation>
    </message>
    <message>
      <source>%1 color</source>
      <translation>%1顏色</translation>
    </message>
    <message>
      <source>%1 copy</source>
      <translation>%1 拷貝</translation>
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
      <translation>%1 幀</translation>
    </message>
    <message>
      <source>%1 is assigned to both %2 and %3.</source>
      <translation>%1 同時分配給了 %2 和 %3。</translation>
    </message>
    <message>
      <source>%1 is reserved by the system.</source>
      <translation>%1 已被系統保留。</translation>
    </message>
    <message>
      <source>%1 layers beyond what a project can hold were not imported, from this one up.</source>
      <translation>超出專案容量的 %1 個圖層（從這一個往上）沒有匯入。</translation>
    </message>
    <message>
      <source>%1 layers have nothing to export</source>
      <translation>%1 個圖層沒有可匯出的內容</translation>
    </message>
    <message>
      <source>%1 more tabs</source>
      <translation>另外 %1 個標籤頁</translation>
    </message>
    <message>
      <source>%1 ms · %2 fps</source>
      <translation>%1 毫秒 · %2 幀/秒</translation>
    </message>
    <message>
      <source>%1 of these files already exist in “%2”. Replace them?</source>
      <translation>其中 %1 個檔案已存在於“%2”中。要替換它們嗎？</translation>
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
      <translation>%1 × %2 畫素</translation>
    </message>
    <message>
      <source>%1. Double-click to reset.</source>
      <translation>%1。按兩下可重設。</translation>
    </message>
    <message>
      <source>%1°  %2</source>
      <translation>%1°  %2</translation>
    </message>
    <message>
      <source>(Multiple)</source>
      <translation>（多個）</translation>
    </message>
    <message>
      <source>, EXR to keep light brighter than white</source>
      <translation>，EXR 可保留比白色更亮的光</translation>
    </message>
    <message>
      <source>, and Channel Pack for game textures</source>
      <translation>，以及用於遊戲紋理的通道打包</translation>
    </message>
    <message>
      <source>, whose name differs from </source>
      <translation>（其名稱與</translation>
    </message>
    <message>
      <source>-megapixel document budget or </source>
      <translation> 百萬畫素的文件預算或 </translation>
    </message>
    <message>
      <source>-megapixel document budget.</source>
      <translation>百萬像素文件預算。</translation>
    </message>
    <message>
      <source>-megapixel document limit.</source>
      <translation> 百萬畫素的文件上限。</translation>
    </message>
    <message>
      <source>-pixel side limit.</source>
      <translation> 畫素的邊長上限。</translation>
    </message>
    <message>
      <source>. This app supports versions 1–</source>
      <translation>。此應用支援的版本為 1–</translation>
    </message>
    <message>
      <source>1 byte</source>
      <translation>1 位元組</translation>
    </message>
    <message>
      <source>1 frame</source>
      <translation>1 幀</translation>
    </message>
    <message>
      <source>1 frame · Still canvas</source>
      <translation>1 幀 · 靜態畫布</translation>
    </message>
    <message>
      <source>1 more tab</source>
      <translation>另外 1 個標籤頁</translation>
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
      <translation>16 點陣圖層：每通道保留 16 位</translation>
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
      <translation>已保留專案的副本</translation>
    </message>
    <message>
      <source>A layer of this Photoshop file has %1 channels; a layer can have at most 56.</source>
      <translation>此 Photoshop 檔案的一個圖層有 %1 個色版；一個圖層最多可有 56 個色版。</translation>
    </message>
    <message>
      <source>A layer with no visible pixels, such as an adjustment layer, isn’t saved as a PNG.</source>
      <translation>沒有可見畫素的圖層（例如調整圖層）不會儲存為 PNG。</translation>
    </message>
    <message>
      <source>A little stronger than Version 1. The sliders below still fall well short of the current look.</source>
      <translation>比版本 1 稍強。下方滑桿仍遠未達到目前效果。</translation>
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
      <translation>一個專案最多容納 10,000 個圖層（包括資料夾）。</translation>
    </message>
    <message>
      <source>A project keeps a layer’s name in at most 16,384 bytes of text, and this name would need more.</source>
      <translation>專案最多用 16,384 位元組的文字儲存一個圖層的名稱，而這個名稱需要更多空間。</translation>
    </message>
    <message>
      <source>A project keeps its layers’ settings (names, text, curves, effects) in at most 4 MiB, and these layers would need more.</source>
      <translation>專案最多用 4 MiB 儲存其圖層的設定（名稱、文字、曲線、效果），而這些圖層需要更多空間。</translation>
    </message>
    <message>
      <source>A project keeps layers within 1,000,000 pixels of the canvas.</source>
      <translation>專案中的圖層必須位於畫布 1,000,000 像素範圍以內。</translation>
    </message>
    <message>
      <source>A project nests folders at most 64 deep.</source>
      <translation>專案中的資料夾最多巢狀 64 層。</translation>
    </message>
    <message>
      <source>A save of “%1” was interrupted before it finished. The project was restored as it was before that save.</source>
      <translation>“%1”的儲存在完成前被中斷。專案已恢復為儲存前的狀態。</translation>
    </message>
    <message>
      <source>A save of “%1” was interrupted, and the project as it was before that save is kept beside it as “%2”. What stands at “%1” now came from elsewhere, so Velmora opened it and left that copy as it was.</source>
      <translation>對「%1」的一次儲存被中斷，儲存前的專案以「%2」保留在旁邊。現在位於「%1」的內容來自別處，因此 Velmora 開啟了它，並保持該副本原樣。</translation>
    </message>
    <message>
      <source>A subdivision every %1 pixels.</source>
      <translation>每 %1 畫素一個細分。</translation>
    </message>
    <message>
      <source>ASCII</source>
      <translation>ASCII</translation>
    </message>
    <message>
      <source>Actual Pixels</source>
      <translation>實際畫素</translation>
    </message>
    <message>
      <source>Actual pixels (Ctrl+1)</source>
      <translation>實際畫素 (Ctrl+1)</translation>
    </message>
    <message>
      <source>Add</source>
      <translation>增加</translation>
    </message>
    <message>
      <source>Add %1</source>
      <translation>新增%1</translation>
    </message>
    <message>
      <source>Add Color</source>
      <translation>加入顏色</translation>
    </message>
    <message>
      <source>Add Hide-All Mask</source>
      <translation>新增全部隱藏蒙版</translation>
    </message>
    <message>
      <source>Add Light</source>
      <translation>加入光源</translation>
    </message>
    <message>
      <source>Add Mask</source>
      <translation>加入遮色片</translation>
    </message>
    <message>
      <source>Add Noise</source>
      <translation>增加雜訊</translation>
    </message>
    <message>
      <source>Add Noise…</source>
      <translation>增加雜訊…</translation>
    </message>
    <message>
      <source>Add Reveal-All Mask</source>
      <translation>新增全部顯示蒙版</translation>
    </message>
    <message>
      <source>Add layer effect</source>
      <translation>加入圖層效果</translation>
    </message>
    <message>
      <source>Add layer mask</source>
      <translation>加入圖層遮色片</translation>
    </message>
    <message>
      <source>Add layer mask (Alt-click for a black mask)</source>
      <translation>加入圖層遮色片（按住 Alt 按一下加入黑色遮色片）</translation>
    </message>
    <message>
      <source>Add layer mask revealing the selection (Alt-click to hide it)</source>
      <translation>加入顯示選取範圍的圖層遮色片（按住 Alt 按一下則隱藏選取範圍）</translation>
    </message>
    <message>
      <source>Add to %1</source>
      <translation>新增到%1</translation>
    </message>
    <message>
      <source>Adds film grain, strongest in the middle tones.</source>
      <translation>加入底片顆粒，在中間調最明顯。</translation>
    </message>
    <message>
      <source>Adds green or magenta to the darkest tones.</source>
      <translation>為最暗的色調加入綠色或洋紅色。</translation>
    </message>
    <message>
      <source>Adds or softens contrast along broader shapes.</source>
      <translation>增強或柔化較大形狀邊緣的對比。</translation>
    </message>
    <message>
      <source>Adds or softens small detail.</source>
      <translation>增強或柔化細小細節。</translation>
    </message>
    <message>
      <source>Adjustment parameters may not match Photoshop exactly.</source>
      <translation>調整參數可能與 Photoshop 不完全一致。</translation>
    </message>
    <message>
      <source>Adjustment · Double-click to edit</source>
      <translation>調整 · 連按以編輯</translation>
    </message>
    <message>
      <source>Adjustments</source>
      <translation>調整</translation>
    </message>
    <message>
      <source>Adjusts the bright parts of the picture. Hold Alt to see clipped highlights.</source>
      <translation>調整圖片的明亮部分。按住 Alt 可檢視裁切的亮部。</translation>
    </message>
    <message>
      <source>Adjusts the dark parts of the picture. Hold Alt to see clipped shadows.</source>
      <translation>調整圖片的暗部。按住 Alt 可檢視裁切的陰影。</translation>
    </message>
    <message>
      <source>Advanced</source>
      <translation>進階</translation>
    </message>
    <message>
      <source>Align</source>
      <translation>對齊</translation>
    </message>
    <message>
      <source>Align %1</source>
      <translation>對齊%1</translation>
    </message>
    <message>
      <source>Align center</source>
      <translation>置中對齊</translation>
    </message>
    <message>
      <source>Align left</source>
      <translation>靠左對齊</translation>
    </message>
    <message>
      <source>Align right</source>
      <translation>靠右對齊</translation>
    </message>
    <message>
      <source>Aligned</source>
      <translation>對齊</translation>
    </message>
    <message>
      <source>All</source>
      <translation>全部</translation>
    </message>
    <message>
      <source>All Files</source>
      <translation>所有檔案</translation>
    </message>
    <message>
      <source>All Layers</source>
      <translation>所有圖層</translation>
    </message>
    <message>
      <source>Alt</source>
      <translation>Alt</translation>
    </message>
    <message>
      <source>Alt temporarily selects the eyedropper in painting tools. Shift constrains shapes/movement or adds to a selection; Alt subtracts from selections or draws from center. Ctrl-drag moves selected pixels; Ctrl-Alt-drag copies them. Alt-drag duplicates layers/folders/effects; Alt-click at a layer boundary toggles clipping. Ctrl-click a thumbnail loads its selection. Meta bypasses snapping. Right-drag adjusts brush size. Modifier-and-mouse gestures are fixed.</source>
      <translation>在繪畫工具中按住 Alt 可臨時切換到吸管。Shift 約束形狀/移動或新增到選區；Alt 從選區中減去或從中心繪製。按住 Ctrl 拖移可移動所選畫素；Ctrl-Alt 拖移可複製它們。Alt 拖移可複製圖層/資料夾/效果；在圖層邊界處按住 Alt 點按可切換剪貼。按住 Ctrl 點按縮覽圖可載入其選區。Meta 可繞過對齊。右鍵拖移可調整畫筆大小。修飾鍵與滑鼠組合的手勢是固定的。</translation>
    </message>
    <message>
      <source>Alt-click to set the source</source>
      <translation>按住 Alt 點按以設定來源</translation>
    </message>
    <message>
      <source>Alt-click to set the source · Drag to clone · [ ] size · Shift-[ ] hardness · 1–0 opacity · Space to pan</source>
      <translation>按住 Alt 點按設定源 · 拖移以仿製 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 不透明度 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Alt-click where Clone Stamp should copy from first.</source>
      <translation>請先按住 Alt 點按仿製印章要拷貝的位置。</translation>
    </message>
    <message>
      <source>Amount</source>
      <translation>數量</translation>
    </message>
    <message>
      <source>An image could not be saved. The previous project has not been replaced.</source>
      <translation>有一張影像無法儲存。之前的專案未被替換。</translation>
    </message>
    <message>
      <source>An image inside the project is missing or damaged. The current document has not been replaced.</source>
      <translation>專案中的某張影像缺失或已損壞。當前文件未被替換。</translation>
    </message>
    <message>
      <source>An unknown error occurred.</source>
      <translation>發生未知錯誤。</translation>
    </message>
    <message>
      <source>Analyze the active layer only, or every visible layer as shown</source>
      <translation>僅分析目前圖層，或依顯示效果分析所有可見圖層</translation>
    </message>
    <message>
      <source>Anamorphic Flare</source>
      <translation>變形光暈</translation>
    </message>
    <message>
      <source>Anchor</source>
      <translation>錨點</translation>
    </message>
    <message>
      <source>Angle</source>
      <translation>角度</translation>
    </message>
    <message>
      <source>Animated GIF: select it to show its frames under the canvas</source>
      <translation>動畫 GIF：選中它以在畫布下方顯示其幀</translation>
    </message>
    <message>
      <source>Animation export supports up to </source>
      <translation>動畫匯出最多支援 </translation>
    </message>
    <message>
      <source>Another app changed this project. You can revert to the version on disk, losing your unsaved changes, or keep what you have.</source>
      <translation>另一個應用更改了此專案。你可以恢復到磁碟上的版本（未儲存的更改將丟失），或保留當前內容。</translation>
    </message>
    <message>
      <source>Anti-alias</source>
      <translation>消除鋸齒</translation>
    </message>
    <message>
      <source>Applies generic profile strength when camera metadata is not available.</source>
      <translation>在沒有相機中繼資料時套用通用的描述檔強度。</translation>
    </message>
    <message>
      <source>Apply</source>
      <translation>套用</translation>
    </message>
    <message>
      <source>Apply Crop</source>
      <translation>套用裁切</translation>
    </message>
    <message>
      <source>Apply current canvas operation</source>
      <translation>應用當前畫布操作</translation>
    </message>
    <message>
      <source>Apply outside this range instead</source>
      <translation>改為套用於此範圍之外</translation>
    </message>
    <message>
      <source>Applying…</source>
      <translation>正在套用…</translation>
    </message>
    <message>
      <source>Aquas</source>
      <translation>淺綠色</translation>
    </message>
    <message>
      <source>Aspect</source>
      <translation>外觀比例</translation>
    </message>
    <message>
      <source>Atkinson (Classic Mac)</source>
      <translation>Atkinson（經典 Mac）</translation>
    </message>
    <message>
      <source>Auto</source>
      <translation>自動</translation>
    </message>
    <message>
      <source>Auto Select</source>
      <translation>自動選擇</translation>
    </message>
    <message>
      <source>Auto balances the average color. Custom follows Temperature and Tint.</source>
      <translation>「自動」平衡平均顏色。「自訂」依照色溫與色調。</translation>
    </message>
    <message>
      <source>Automatically download and install updates in the future</source>
      <translation>以後自動下載並安裝更新</translation>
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
      <translation>烘焙並刪除</translation>
    </message>
    <message>
      <source>Bake keeps the current masked appearance in the dependent layers’ pixels. Remove Links reveals their pixels. You can undo either choice.</source>
      <translation>“烘焙”會將當前的蒙版外觀保留在從屬圖層的畫素中。“移除連結”會顯示它們的畫素。兩種選擇都可以復原。</translation>
    </message>
    <message>
      <source>Balance</source>
      <translation>平衡</translation>
    </message>
    <message>
      <source>Based On</source>
      <translation>基於</translation>
    </message>
    <message>
      <source>Basic</source>
      <translation>基本</translation>
    </message>
    <message>
      <source>Basic is quick; Advanced refines the mask against the layer's own detail, for hair and fur</source>
      <translation>「基本」速度快；「進階」會依據圖層本身的細節細修遮色片，適合頭髮與毛髮</translation>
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
      <translation>黑階</translation>
    </message>
    <message>
      <source>Black canvas</source>
      <translation>黑色畫布</translation>
    </message>
    <message>
      <source>Black · Hide</source>
      <translation>黑色 · 隱藏</translation>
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
      <translation>不支援混合模式「%1」，將以「正常」套用。</translation>
    </message>
    <message>
      <source>Blend the chosen color into the edges while keeping the center unchanged</source>
      <translation>將所選顏色融入邊緣，同時保持中心不變</translation>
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
      <translation>泛光/光暈</translation>
    </message>
    <message>
      <source>Bloom / Glow…</source>
      <translation>泛光/光暈…</translation>
    </message>
    <message>
      <source>Blue</source>
      <translation>藍</translation>
    </message>
    <message>
      <source>Blue Primary</source>
      <translation>藍原色</translation>
    </message>
    <message>
      <source>Blues</source>
      <translation>藍色</translation>
    </message>
    <message>
      <source>Blur</source>
      <translation>模糊</translation>
    </message>
    <message>
      <source>Blur / Smudge / Liquify</source>
      <translation>模糊 / 塗抹 / 液化</translation>
    </message>
    <message>
      <source>Blur only the colors, keeping the layer's outline and transparency as they are</source>
      <translation>只模糊顏色，保留圖層的輪廓和透明度不變</translation>
    </message>
    <message>
      <source>Bokeh</source>
      <translation>散景</translation>
    </message>
    <message>
      <source>Boost</source>
      <translation>增強</translation>
    </message>
    <message>
      <source>Both Ways</source>
      <translation>雙向</translation>
    </message>
    <message>
      <source>Bottom</source>
      <translation>底部</translation>
    </message>
    <message>
      <source>Bottom Edges</source>
      <translation>底邊</translation>
    </message>
    <message>
      <source>Bottom Right Pixel Color</source>
      <translation>右下角畫素顏色</translation>
    </message>
    <message>
      <source>Bottom center</source>
      <translation>底部置中</translation>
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
      <translation>在畫面暗於此值處將線條斷成珠點，在較亮處融合為實線</translation>
    </message>
    <message>
      <source>Brightens or darkens the corners to counter lens falloff.</source>
      <translation>提亮或壓暗四角以抵銷鏡頭光線衰減。</translation>
    </message>
    <message>
      <source>Brightens or darkens the whole picture, in stops of light. Hold Alt to see clipped highlights.</source>
      <translation>以曝光級數為單位提亮或壓暗整張圖片。按住 Alt 可檢視裁切的亮部。</translation>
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
      <translation>此色環增加的亮度。</translation>
    </message>
    <message>
      <source>Brings back detail in bright areas the camera partly clipped</source>
      <translation>找回相機部分剪下的明亮區域中的細節</translation>
    </message>
    <message>
      <source>Brush</source>
      <translation>畫筆</translation>
    </message>
    <message>
      <source>Brush (B) · Eraser (E)</source>
      <translation>畫筆 (B) · 橡皮擦 (E)</translation>
    </message>
    <message>
      <source>Brush Stroke</source>
      <translation>筆刷筆畫</translation>
    </message>
    <message>
      <source>Brush tool</source>
      <translation>畫筆工具</translation>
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
      <translation>CMYK 校樣</translation>
    </message>
    <message>
      <source>CMYK Proof Colors</source>
      <translation>CMYK 校樣顏色</translation>
    </message>
    <message>
      <source>CMYK writes a printer's inks through the profile in View › CMYK › Profile</source>
      <translation>CMYK 透過“檢視 › CMYK › 配置檔案”中的配置檔案寫入印表機油墨</translation>
    </message>
    <message>
      <source>CMYK – %1</source>
      <translation>CMYK – %1</translation>
    </message>
    <message>
      <source>Calibration</source>
      <translation>校正</translation>
    </message>
    <message>
      <source>Camera Raw</source>
      <translation>Camera Raw</translation>
    </message>
    <message>
      <source>Camera Raw Filter…</source>
      <translation>Camera Raw 濾鏡…</translation>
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
      <translation>取消當前畫布操作</translation>
    </message>
    <message>
      <source>Canvas</source>
      <translation>畫布</translation>
    </message>
    <message>
      <source>Canvas &amp; Layers</source>
      <translation>畫布與圖層</translation>
    </message>
    <message>
      <source>Canvas Extension</source>
      <translation>畫布擴充套件</translation>
    </message>
    <message>
      <source>Canvas Size</source>
      <translation>畫布大小</translation>
    </message>
    <message>
      <source>Canvas Size…</source>
      <translation>畫布大小…</translation>
    </message>
    <message>
      <source>Canvas extension</source>
      <translation>畫布擴充套件</translation>
    </message>
    <message>
      <source>Canvas text</source>
      <translation>畫布文字</translation>
    </message>
    <message>
      <source>Cap</source>
      <translation>端點</translation>
    </message>
    <message>
      <source>Cat's Eye</source>
      <translation>貓眼</translation>
    </message>
    <message>
      <source>Cell Size</source>
      <translation>網格大小</translation>
    </message>
    <message>
      <source>Center</source>
      <translation>置中</translation>
    </message>
    <message>
      <source>Centimeters</source>
      <translation>釐米</translation>
    </message>
    <message>
      <source>Change GIF Delays</source>
      <translation>更改 GIF 延遲</translation>
    </message>
    <message>
      <source>Channel</source>
      <translation>色版</translation>
    </message>
    <message>
      <source>Channel Pack</source>
      <translation>通道打包</translation>
    </message>
    <message>
      <source>Characters</source>
      <translation>字元</translation>
    </message>
    <message>
      <source>Check for Updates</source>
      <translation>檢查更新</translation>
    </message>
    <message>
      <source>Check for Updates…</source>
      <translation>檢查更新…</translation>
    </message>
    <message>
      <source>Check for updates automatically?</source>
      <translation>要自動檢查更新嗎？</translation>
    </message>
    <message>
      <source>Checking for updates…</source>
      <translation>正在檢查更新…</translation>
    </message>
    <message>
      <source>Choke</source>
      <translation>阻塞</translation>
    </message>
    <message>
      <source>Choose a CMYK ICC profile, such as the one your printer gave you</source>
      <translation>選擇一個 CMYK ICC 配置檔案，例如列印商提供的配置檔案</translation>
    </message>
    <message>
      <source>Choose a JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, PDF, or Photoshop (PSD) file.</source>
      <translation>請選擇 JPEG、PNG、GIF、HEIC、HEIF、TIFF、WebP、PDF 或 Photoshop (PSD) 檔案。</translation>
    </message>
    <message>
      <source>Choose a custom grid color</source>
      <translation>選擇自定網格顏色</translation>
    </message>
    <message>
      <source>Choose a folder for the layers’ PNGs.</source>
      <translation>為圖層的 PNG 選擇一個資料夾。</translation>
    </message>
    <message>
      <source>Choose a single key with optional modifiers.</source>
      <translation>請選擇單個按鍵，可帶修飾鍵。</translation>
    </message>
    <message>
      <source>Choose the dark color</source>
      <translation>選擇暗部顏色</translation>
    </message>
    <message>
      <source>Choose the highlights color</source>
      <translation>選取亮部顏色</translation>
    </message>
    <message>
      <source>Choose the light color</source>
      <translation>選擇亮部顏色</translation>
    </message>
    <message>
      <source>Choose the light's color</source>
      <translation>選擇光源顏色</translation>
    </message>
    <message>
      <source>Choose the lines' color</source>
      <translation>選擇線條顏色</translation>
    </message>
    <message>
      <source>Choose the screen's color</source>
      <translation>選擇螢幕顏色</translation>
    </message>
    <message>
      <source>Choose the shadows color</source>
      <translation>選取陰影顏色</translation>
    </message>
    <message>
      <source>Choose the vignette color</source>
      <translation>選擇暈映顏色</translation>
    </message>
    <message>
      <source>Choose this light's color</source>
      <translation>選擇此光源的顏色</translation>
    </message>
    <message>
      <source>Chooses how bright an area must be to glow. Has no effect until Glow is raised.</source>
      <translation>選擇區域多亮才會發光。提高「光暈」後才有效果。</translation>
    </message>
    <message>
      <source>Chooses how strongly the calibration sliders below are applied. Version 6 is the current default.</source>
      <translation>選擇下方校正滑桿的作用強度。版本 6 為目前預設值。</translation>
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
      <translation>清除參考線</translation>
    </message>
    <message>
      <source>Clear Menu</source>
      <translation>清除選單</translation>
    </message>
    <message>
      <source>Clear Selection Pixels</source>
      <translation>清除選取範圍像素</translation>
    </message>
    <message>
      <source>Clear search</source>
      <translation>清除搜尋</translation>
    </message>
    <message>
      <source>Clear the haze that leaves background showing through thin areas</source>
      <translation>清除讓背景從細薄區域透出的朦朧</translation>
    </message>
    <message>
      <source>Clears haze when raised, and adds haze when lowered.</source>
      <translation>提高時去除霧霾，降低時加入霧霾。</translation>
    </message>
    <message>
      <source>Click a pixel that should be neutral.</source>
      <translation>按一下應為中性色的像素。</translation>
    </message>
    <message>
      <source>Click a purple or green fringe to set its hue range.</source>
      <translation>按一下紫色或綠色邊緣以設定其色相範圍。</translation>
    </message>
    <message>
      <source>Click a shortcut, then press its new key combination, or ⊗ to remove it. Changes apply when you save.</source>
      <translation>點按一個快捷鍵，然後按下新的組合鍵，或點按 ⊗ 將其移除。更改在儲存後生效。</translation>
    </message>
    <message>
      <source>Click an object to select its outline · Tab for Wand · Shift add · Alt subtract · Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect</source>
      <translation>點按物件以選擇其輪廓 · Tab 切換魔棒 · Shift 新增 · Alt 減去 · 在內部拖移以移動 · Ctrl 拖移可移動畫素 · Delete 清除 · Ctrl+D 取消選擇</translation>
    </message>
    <message>
      <source>Click and drag two points on canvas</source>
      <translation>在畫布上按一下並拖移出兩個點</translation>
    </message>
    <message>
      <source>Click corners · Click start, double-click or Enter to close · Delete removes corner · Escape cancel</source>
      <translation>點按各個角點 · 點按起點、連按或按 Enter 閉合 · Delete 移除角點 · Esc 取消</translation>
    </message>
    <message>
      <source>Click or drag on the canvas to move the center</source>
      <translation>在畫布上按一下或拖移以移動中心</translation>
    </message>
    <message>
      <source>Click or drag on the canvas to move the light</source>
      <translation>在畫布上按一下或拖移以移動光源</translation>
    </message>
    <message>
      <source>Click or drag to move the view</source>
      <translation>按一下或拖移以移動顯示區域</translation>
    </message>
    <message>
      <source>Click or drag to pick the foreground color · Space to pan</source>
      <translation>點按或拖移以拾取前景色 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Click the canvas to sample</source>
      <translation>點按畫布以取樣</translation>
    </message>
    <message>
      <source>Click the fringe on the layer. Click the eyedropper again to stop.</source>
      <translation>按一下圖層上的邊緣。再按一下滴管即可停止。</translation>
    </message>
    <message>
      <source>Click the image to add that color to the selection</source>
      <translation>按一下影像，將該顏色加入選取範圍</translation>
    </message>
    <message>
      <source>Click the image to center this range on that color</source>
      <translation>按一下影像，使此範圍以該顏色為中心</translation>
    </message>
    <message>
      <source>Click the image to narrow this range to exclude that color</source>
      <translation>按一下影像，縮小此範圍以排除該顏色</translation>
    </message>
    <message>
      <source>Click the image to pick the color to select.</source>
      <translation>按一下影像，揀選要選取的顏色。</translation>
    </message>
    <message>
      <source>Click the image to select that color</source>
      <translation>按一下影像，選取該顏色</translation>
    </message>
    <message>
      <source>Click the image to take that color out of the selection</source>
      <translation>按一下影像，從選取範圍中移除該顏色</translation>
    </message>
    <message>
      <source>Click the image to widen this range to include that color</source>
      <translation>按一下影像，擴大此範圍以包含該顏色</translation>
    </message>
    <message>
      <source>Click the original layer to set %1. Click the eyedropper again to stop.</source>
      <translation>按一下原始圖層以設定%1。再按一下滴管即可停止。</translation>
    </message>
    <message>
      <source>Click the original layer. Click the eyedropper again to stop.</source>
      <translation>按一下原始圖層。再按一下滴管即可停止。</translation>
    </message>
    <message>
      <source>Click the picture to save a color. Up to eight colors.</source>
      <translation>按一下圖片以儲存一種顏色。最多八種顏色。</translation>
    </message>
    <message>
      <source>Click to add a point. Drag to adjust.</source>
      <translation>按一下以加入點。拖移以調整。</translation>
    </message>
    <message>
      <source>Click to select similar colors · Tab for Object · Shift add · Alt subtract · Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect</source>
      <translation>點按以選擇相似顏色 · Tab 切換物件 · Shift 新增 · Alt 減去 · 在內部拖移以移動 · Ctrl 拖移可移動畫素 · Delete 清除 · Ctrl+D 取消選擇</translation>
    </message>
    <message>
      <source>Click to select; double-click to edit; Alt-drag to copy %1</source>
      <translation>點按以選擇；連按以編輯；按住 Alt 拖移以複製%1</translation>
    </message>
    <message>
      <source>Click to zoom in · Alt-click to zoom out · Drag right or left to zoom smoothly · Space to pan</source>
      <translation>點按以放大 · 按住 Alt 點按以縮小 · 向右或向左拖移以平滑縮放 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Clipped to %1</source>
      <translation>剪貼到 %1</translation>
    </message>
    <message>
      <source>Clipping mask based on %1. Alt-click the bottom of its row to release.</source>
      <translation>基於 %1 的剪貼蒙版。按住 Alt 點按其行的底部以釋放。</translation>
    </message>
    <message>
      <source>Clone Stamp</source>
      <translation>仿製圖章</translation>
    </message>
    <message>
      <source>Clone Stamp (S) · Alt-click sets the source</source>
      <translation>仿製圖章 (S) · 按住 Alt 點按設定源</translation>
    </message>
    <message>
      <source>Close %1</source>
      <translation>關閉 %1</translation>
    </message>
    <message>
      <source>Close Project</source>
      <translation>關閉專案</translation>
    </message>
    <message>
      <source>Close search</source>
      <translation>關閉搜尋</translation>
    </message>
    <message>
      <source>Close the filter and add the depth the haze goes by as a new layer: white is near, black is far</source>
      <translation>關閉濾鏡，並將霧霾所依據的深度加入為新圖層：白色為近，黑色為遠</translation>
    </message>
    <message>
      <source>Close the search</source>
      <translation>關閉搜尋</translation>
    </message>
    <message>
      <source>Close to the current process, with slightly softer primary and shadow shifts.</source>
      <translation>接近目前處理版本，原色與陰影偏移略柔和。</translation>
    </message>
    <message>
      <source>Color</source>
      <translation>顏色</translation>
    </message>
    <message>
      <source>Color + neutral midtones</source>
      <translation>顏色 + 中性中間調</translation>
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
      <translation>加深顏色</translation>
    </message>
    <message>
      <source>Color Detail</source>
      <translation>顏色細節</translation>
    </message>
    <message>
      <source>Color Dodge</source>
      <translation>加亮顏色</translation>
    </message>
    <message>
      <source>Color Grading</source>
      <translation>顏色分級</translation>
    </message>
    <message>
      <source>Color Mixer</source>
      <translation>混色器</translation>
    </message>
    <message>
      <source>Color Noise</source>
      <translation>顏色雜訊</translation>
    </message>
    <message>
      <source>Color Overlay</source>
      <translation>顏色疊加</translation>
    </message>
    <message>
      <source>Color Picker (%1 Color)</source>
      <translation>檢色器（%1顏色）</translation>
    </message>
    <message>
      <source>Color Picker (%1)</source>
      <translation>檢色器（%1）</translation>
    </message>
    <message>
      <source>Color Picker (Background Color)</source>
      <translation>檢色器（背景色）</translation>
    </message>
    <message>
      <source>Color Picker (Dark Color)</source>
      <translation>檢色器（暗部顏色）</translation>
    </message>
    <message>
      <source>Color Picker (Foreground Color)</source>
      <translation>檢色器（前景色）</translation>
    </message>
    <message>
      <source>Color Picker (Gradient Map Highlights)</source>
      <translation>檢色器（漸層對應亮部）</translation>
    </message>
    <message>
      <source>Color Picker (Gradient Map Shadows)</source>
      <translation>檢色器（漸層對應陰影）</translation>
    </message>
    <message>
      <source>Color Picker (Light %1)</source>
      <translation>檢色器（光源 %1）</translation>
    </message>
    <message>
      <source>Color Picker (Light Color)</source>
      <translation>檢色器（亮部顏色）</translation>
    </message>
    <message>
      <source>Color Picker (Text Color)</source>
      <translation>檢色器（文字顏色）</translation>
    </message>
    <message>
      <source>Color Picker (Vignette Color)</source>
      <translation>檢色器（暈影顏色）</translation>
    </message>
    <message>
      <source>Color Priority</source>
      <translation>顏色優先</translation>
    </message>
    <message>
      <source>Color Range</source>
      <translation>色彩範圍</translation>
    </message>
    <message>
      <source>Color Range…</source>
      <translation>色彩範圍…</translation>
    </message>
    <message>
      <source>Color Smoothness</source>
      <translation>顏色平滑度</translation>
    </message>
    <message>
      <source>Color Split</source>
      <translation>顏色分離</translation>
    </message>
    <message>
      <source>Color for the added canvas</source>
      <translation>新增畫布的顏色</translation>
    </message>
    <message>
      <source>Color that fills transparent areas</source>
      <translation>填充透明區域的顏色</translation>
    </message>
    <message>
      <source>Color the result while keeping its tones, for a sepia or a cyanotype</source>
      <translation>為結果上色並保留其色調，用於深褐色或藍曬效果</translation>
    </message>
    <message>
      <source>Colorize</source>
      <translation>上色</translation>
    </message>
    <message>
      <source>Colors</source>
      <translation>顏色</translation>
    </message>
    <message>
      <source>Component</source>
      <translation>成分</translation>
    </message>
    <message>
      <source>Constrain Crop</source>
      <translation>限制裁切</translation>
    </message>
    <message>
      <source>Content-Aware</source>
      <translation>內容感知</translation>
    </message>
    <message>
      <source>Content-Aware Fill</source>
      <translation>內容識別填充</translation>
    </message>
    <message>
      <source>Content-Aware Fill…</source>
      <translation>內容識別填充…</translation>
    </message>
    <message>
      <source>Contextual keys &amp; mouse gestures</source>
      <translation>上下文按鍵與滑鼠手勢</translation>
    </message>
    <message>
      <source>Contiguous</source>
      <translation>連續</translation>
    </message>
    <message>
      <source>Contract</source>
      <translation>收縮</translation>
    </message>
    <message>
      <source>Contract Selection</source>
      <translation>縮減選取範圍</translation>
    </message>
    <message>
      <source>Contract the selection by this many pixels</source>
      <translation>將選取範圍縮減這麼多像素</translation>
    </message>
    <message>
      <source>Contract…</source>
      <translation>縮減…</translation>
    </message>
    <message>
      <source>Contrast</source>
      <translation>對比</translation>
    </message>
    <message>
      <source>Controls how much the three tonal wheels overlap.</source>
      <translation>控制三個色調色環的重疊程度。</translation>
    </message>
    <message>
      <source>Controls how strong the sharpening is.</source>
      <translation>控制銳利化的強度。</translation>
    </message>
    <message>
      <source>Convert to 16-Bit</source>
      <translation>轉換為 16 位</translation>
    </message>
    <message>
      <source>Convert to 8-Bit</source>
      <translation>轉換為 8 位</translation>
    </message>
    <message>
      <source>Copies</source>
      <translation>副本</translation>
    </message>
    <message>
      <source>Copies to one side of the picture, or out to both</source>
      <translation>副本在畫面一側，或向兩側展開</translation>
    </message>
    <message>
      <source>Copy</source>
      <translation>複製</translation>
    </message>
    <message>
      <source>Copy %1</source>
      <translation>複製%1</translation>
    </message>
    <message>
      <source>Copy Layer Mask</source>
      <translation>複製圖層蒙版</translation>
    </message>
    <message>
      <source>Copy Layers from Project</source>
      <translation>從專案複製圖層</translation>
    </message>
    <message>
      <source>Copy Layers from Project…</source>
      <translation>從專案複製圖層…</translation>
    </message>
    <message>
      <source>Copy Merged</source>
      <translation>合併複製</translation>
    </message>
    <message>
      <source>Copy from the active layer only, or from every visible layer as shown</source>
      <translation>僅從目前圖層拷貝，或依顯示效果從所有可見圖層拷貝</translation>
    </message>
    <message>
      <source>Couldn’t change canvas size</source>
      <translation>無法更改畫布大小</translation>
    </message>
    <message>
      <source>Couldn’t crop</source>
      <translation>無法裁切</translation>
    </message>
    <message>
      <source>Couldn’t export</source>
      <translation>無法匯出</translation>
    </message>
    <message>
      <source>Couldn’t export PNG</source>
      <translation>無法匯出 PNG</translation>
    </message>
    <message>
      <source>Couldn’t export layers</source>
      <translation>無法匯出圖層</translation>
    </message>
    <message>
      <source>Couldn’t open the project</source>
      <translation>無法開啟專案</translation>
    </message>
    <message>
      <source>Couldn’t paint</source>
      <translation>無法繪製</translation>
    </message>
    <message>
      <source>Couldn’t read GIF frame </source>
      <translation>無法讀取 GIF 幀 </translation>
    </message>
    <message>
      <source>Couldn’t resize the image</source>
      <translation>無法調整影像大小</translation>
    </message>
    <message>
      <source>Couldn’t save the project</source>
      <translation>無法儲存專案</translation>
    </message>
    <message>
      <source>Couldn’t trim image</source>
      <translation>無法裁切影像</translation>
    </message>
    <message>
      <source>Create Clipping Mask</source>
      <translation>建立剪貼蒙版</translation>
    </message>
    <message>
      <source>Create Texture</source>
      <translation>建立紋理</translation>
    </message>
    <message>
      <source>Create a canvas or import a file.</source>
      <translation>建立畫布或匯入檔案。</translation>
    </message>
    <message>
      <source>Create canvas</source>
      <translation>建立畫布</translation>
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
      <translation>已裁切至畫布以便檔案能放入記憶體。畫布以外的像素未匯入。</translation>
    </message>
    <message>
      <source>Crops empty edges after the transform and fits the result back into the frame.</source>
      <translation>變形後裁掉空白邊緣，並將結果重新符合畫框。</translation>
    </message>
    <message>
      <source>Ctrl</source>
      <translation>Ctrl</translation>
    </message>
    <message>
      <source>Current default. The calibration sliders below apply at full strength.</source>
      <translation>目前預設。下方校正滑桿以全部強度生效。</translation>
    </message>
    <message>
      <source>Current: %1 × %2 pixels</source>
      <translation>當前：%1 × %2 畫素</translation>
    </message>
    <message>
      <source>Curve</source>
      <translation>曲線</translation>
    </message>
    <message>
      <source>Curves</source>
      <translation>曲線</translation>
    </message>
    <message>
      <source>Curves…</source>
      <translation>曲線…</translation>
    </message>
    <message>
      <source>Custom</source>
      <translation>自定</translation>
    </message>
    <message>
      <source>Custom ratio</source>
      <translation>自訂比例</translation>
    </message>
    <message>
      <source>Custom…</source>
      <translation>自訂…</translation>
    </message>
    <message>
      <source>Cut</source>
      <translation>剪下</translation>
    </message>
    <message>
      <source>Cyan</source>
      <translation>青色</translation>
    </message>
    <message>
      <source>Cyan / Red</source>
      <translation>青色 / 紅色</translation>
    </message>
    <message>
      <source>Cyans</source>
      <translation>青色</translation>
    </message>
    <message>
      <source>Cycle tool mode</source>
      <translation>迴圈切換工具模式</translation>
    </message>
    <message>
      <source>Dark</source>
      <translation>暗部</translation>
    </message>
    <message>
      <source>Darken</source>
      <translation>變暗</translation>
    </message>
    <message>
      <source>Darkens or lightens the edges. The center does not change.</source>
      <translation>壓暗或提亮邊緣。中心不變。</translation>
    </message>
    <message>
      <source>Darker Color</source>
      <translation>顏色變暗</translation>
    </message>
    <message>
      <source>Darker or lighter before the lines are drawn</source>
      <translation>繪製線條前先調暗或調亮</translation>
    </message>
    <message>
      <source>Darks</source>
      <translation>暗部</translation>
    </message>
    <message>
      <source>Dashed</source>
      <translation>虛線</translation>
    </message>
    <message>
      <source>Dashed Lines</source>
      <translation>虛線</translation>
    </message>
    <message>
      <source>Decrease brush size</source>
      <translation>減小畫筆大小</translation>
    </message>
    <message>
      <source>Decrease leading</source>
      <translation>減小行距</translation>
    </message>
    <message>
      <source>Decrease tracking</source>
      <translation>減小字距</translation>
    </message>
    <message>
      <source>Default colors</source>
      <translation>預設顏色</translation>
    </message>
    <message>
      <source>Default colors (D)</source>
      <translation>預設顏色 (D)</translation>
    </message>
    <message>
      <source>Defringe</source>
      <translation>去除邊緣</translation>
    </message>
    <message>
      <source>Dehaze</source>
      <translation>去朦朧</translation>
    </message>
    <message>
      <source>Delete</source>
      <translation>刪除</translation>
    </message>
    <message>
      <source>Delete %1</source>
      <translation>刪除%1</translation>
    </message>
    <message>
      <source>Delete Frame</source>
      <translation>刪除影格</translation>
    </message>
    <message>
      <source>Delete GIF Frame</source>
      <translation>刪除 GIF 幀</translation>
    </message>
    <message>
      <source>Delete GIF Frames</source>
      <translation>刪除 GIF 幀</translation>
    </message>
    <message>
      <source>Delete Guide</source>
      <translation>刪除參考線</translation>
    </message>
    <message>
      <source>Delete Layer</source>
      <translation>刪除圖層</translation>
    </message>
    <message>
      <source>Delete Layer Mask</source>
      <translation>刪除圖層蒙版</translation>
    </message>
    <message>
      <source>Delete Layers</source>
      <translation>刪除圖層</translation>
    </message>
    <message>
      <source>Delete Mask</source>
      <translation>刪除遮色片</translation>
    </message>
    <message>
      <source>Delete Selected Layers</source>
      <translation>刪除所選圖層</translation>
    </message>
    <message>
      <source>Delete layer mask</source>
      <translation>刪除圖層遮色片</translation>
    </message>
    <message>
      <source>Delete selected effect</source>
      <translation>刪除所選效果</translation>
    </message>
    <message>
      <source>Delete selected layer</source>
      <translation>刪除所選圖層</translation>
    </message>
    <message>
      <source>Delete selected layers</source>
      <translation>刪除所選圖層</translation>
    </message>
    <message>
      <source>Delete selection / layer / effect / lasso point</source>
      <translation>刪除選區 / 圖層 / 效果 / 套索點</translation>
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
      <translation>深度對比</translation>
    </message>
    <message>
      <source>Deselect</source>
      <translation>取消選擇</translation>
    </message>
    <message>
      <source>Detail</source>
      <translation>細節</translation>
    </message>
    <message>
      <source>Develop “%1”</source>
      <translation>沖印“%1”</translation>
    </message>
    <message>
      <source>Difference</source>
      <translation>差異化</translation>
    </message>
    <message>
      <source>Diffusion</source>
      <translation>擴散</translation>
    </message>
    <message>
      <source>Diffusion is soft and wide, Bloom is tighter, and Halation is a red fringe.</source>
      <translation>「漫射」柔和而寬廣，「泛光」較集中，「光暈邊」是紅色邊緣。</translation>
    </message>
    <message>
      <source>Dims the picture outside this color's range. It is not kept when you press OK.</source>
      <translation>讓此顏色範圍以外的圖片變暗。按「確定」時不會保留。</translation>
    </message>
    <message>
      <source>Direction</source>
      <translation>方向</translation>
    </message>
    <message>
      <source>Disable Layer Mask</source>
      <translation>停用圖層蒙版</translation>
    </message>
    <message>
      <source>Disable Mask</source>
      <translation>停用遮色片</translation>
    </message>
    <message>
      <source>Displace</source>
      <translation>置換</translation>
    </message>
    <message>
      <source>Dissolve</source>
      <translation>溶解</translation>
    </message>
    <message>
      <source>Distance</source>
      <translation>距離</translation>
    </message>
    <message>
      <source>Distort</source>
      <translation>扭曲</translation>
    </message>
    <message>
      <source>Distort Layer Mask</source>
      <translation>扭曲圖層蒙版</translation>
    </message>
    <message>
      <source>Distort Layers</source>
      <translation>扭曲圖層</translation>
    </message>
    <message>
      <source>Distortion</source>
      <translation>扭曲</translation>
    </message>
    <message>
      <source>Distribute</source>
      <translation>分佈</translation>
    </message>
    <message>
      <source>Distribute %1</source>
      <translation>分佈%1</translation>
    </message>
    <message>
      <source>Distribute %1 (three or more layers)</source>
      <translation>分佈%1（三個或更多圖層）</translation>
    </message>
    <message>
      <source>Distribution</source>
      <translation>分佈</translation>
    </message>
    <message>
      <source>Dither…</source>
      <translation>混色…</translation>
    </message>
    <message>
      <source>Divide</source>
      <translation>分割</translation>
    </message>
    <message>
      <source>Document Bounds</source>
      <translation>文件邊界</translation>
    </message>
    <message>
      <source>Done</source>
      <translation>完成</translation>
    </message>
    <message>
      <source>Don’t Save</source>
      <translation>不儲存</translation>
    </message>
    <message>
      <source>Dot</source>
      <translation>圓點</translation>
    </message>
    <message>
      <source>Dots</source>
      <translation>點</translation>
    </message>
    <message>
      <source>Dotted</source>
      <translation>點線</translation>
    </message>
    <message>
      <source>Down</source>
      <translation>下</translation>
    </message>
    <message>
      <source>Downloading update…</source>
      <translation>正在下載更新…</translation>
    </message>
    <message>
      <source>Drag a color in the picture. Nearby color families move together.</source>
      <translation>在圖片中拖移一種顏色。相近的顏色系列會一起移動。</translation>
    </message>
    <message>
      <source>Drag a point. Click to add one. Double-click a point to remove it.</source>
      <translation>拖移一個點。按一下可加入點。按兩下點可將其移除。</translation>
    </message>
    <message>
      <source>Drag a rectangle · Shift add · Alt subtract · Shift again mid-drag square · Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect</source>
      <translation>拖出矩形 · Shift 新增 · Alt 減去 · 拖移中再按 Shift 為正方形 · 在內部拖移以移動 · Ctrl 拖移可移動畫素 · Delete 清除 · Ctrl+D 取消選擇</translation>
    </message>
    <message>
      <source>Drag a text box · Click text to edit · Drag box handles to resize · Ctrl+Return finish · Escape cancel</source>
      <translation>拖出文字框 · 點按文字以編輯 · 拖移框的手柄以調整大小 · Ctrl+Return 完成 · Esc 取消</translation>
    </message>
    <message>
      <source>Drag an ellipse · Shift add · Alt subtract · Shift again mid-drag circle · Drag inside to move · Delete clears · Ctrl+D deselect</source>
      <translation>拖出橢圓 · Shift 新增 · Alt 減去 · 拖移中再按 Shift 為正圓 · 在內部拖移以移動 · Delete 清除 · Ctrl+D 取消選擇</translation>
    </message>
    <message>
      <source>Drag inside the wheel. Angle sets hue, distance sets saturation.</source>
      <translation>在色環內拖移。角度設定色相，距離設定飽和度。</translation>
    </message>
    <message>
      <source>Drag on the layer to place a guide. Draw at least two lines.</source>
      <translation>在圖層上拖移以放置參考線。至少繪製兩條線。</translation>
    </message>
    <message>
      <source>Drag on the picture to move the curve for the tone under the pointer.</source>
      <translation>在圖片上拖移以移動指標下色調的曲線。</translation>
    </message>
    <message>
      <source>Drag over blemishes to heal · [ ] size · Shift-[ ] hardness · Escape cancel · Space to pan</source>
      <translation>在瑕疵上拖移以修復 · [ ] 大小 · Shift-[ ] 硬度 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to crop · Enter apply · Escape cancel · Space to pan</source>
      <translation>拖移以裁剪 · Enter 應用 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to draw a shape on a new layer · Shift 45° · Alt from center · Shift-U or Tab for the next shape · Escape cancel · Space to pan</source>
      <translation>拖移以在新圖層上繪製形狀 · Shift 45° · Alt 從中心 · Shift-U 或 Tab 切換下一個形狀 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to draw a shape on a new layer · Shift circle · Alt from center · Shift-U or Tab for the next shape · Escape cancel · Space to pan</source>
      <translation>拖移以在新圖層上繪製形狀 · Shift 正圓 · Alt 從中心 · Shift-U 或 Tab 切換下一個形狀 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to draw a shape on a new layer · Shift square · Alt from center · Shift-U or Tab for the next shape · Escape cancel · Space to pan</source>
      <translation>拖移以在新圖層上繪製形狀 · Shift 正方形 · Alt 從中心 · Shift-U 或 Tab 切換下一個形狀 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to draw · Drag ends to adjust · Shift 45° · 1–0 opacity · Enter apply · Escape cancel</source>
      <translation>拖移以繪製 · 拖移端點以調整 · Shift 45° · 1–0 不透明度 · Enter 應用 · Esc 取消</translation>
    </message>
    <message>
      <source>Drag to erase · [ ] size · Shift-[ ] hardness · 1–0 opacity · Escape cancel · Space to pan</source>
      <translation>拖移以擦除 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 不透明度 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to move · Handles to resize · Circle to rotate · Space to pan</source>
      <translation>拖移以移動 · 手柄調整大小 · 圓圈旋轉 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to paint · [ ] size · Shift-[ ] hardness · 1–0 opacity · Escape cancel · Space to pan</source>
      <translation>拖移以繪畫 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 不透明度 · Esc 取消 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to pan · Pinch to zoom</source>
      <translation>拖移以平移 · 捏合以縮放</translation>
    </message>
    <message>
      <source>Drag to push pixels · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan</source>
      <translation>拖移以推動畫素 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 強度 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to resize the panel</source>
      <translation>拖移以調整面板大小</translation>
    </message>
    <message>
      <source>Drag to select · Drag inside to move · Shift add · Alt subtract · Delete clears · Alt+Backspace/Ctrl+Backspace fill · Ctrl+D deselect</source>
      <translation>拖移以選擇 · 在內部拖移以移動 · Shift 新增 · Alt 減去 · Delete 清除 · Alt+Backspace/Ctrl+Backspace 填充 · Ctrl+D 取消選擇</translation>
    </message>
    <message>
      <source>Drag to set hue and saturation. Double-click to reset this wheel.</source>
      <translation>拖移以設定色相與飽和度。按兩下可重設此色環。</translation>
    </message>
    <message>
      <source>Drag to smudge · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan</source>
      <translation>拖移以塗抹 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 強度 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag to soften · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan</source>
      <translation>拖移以柔化 · [ ] 大小 · Shift-[ ] 硬度 · 1–0 強度 · 空格鍵平移</translation>
    </message>
    <message>
      <source>Drag up or down to lift or lower those tones. Drag a divider along the bottom to change which tones each region covers.</source>
      <translation>上下拖移以提亮或壓暗這些色調。沿底部拖移分隔線可改變各區域涵蓋的色調。</translation>
    </message>
    <message>
      <source>Draw Guides</source>
      <translation>繪製參考線</translation>
    </message>
    <message>
      <source>Draw each chunky pixel as a solid square, or as a round dot like a dot-matrix screen</source>
      <translation>將每個大像素繪製為實心方塊，或像點陣螢幕那樣繪製為圓點</translation>
    </message>
    <message>
      <source>Draw no line where the picture is darker than this, leaving the screen dark</source>
      <translation>在畫面暗於此值處不繪製線條，保持螢幕黑暗</translation>
    </message>
    <message>
      <source>Draw the marks for the light tones on the dark color, like a glowing screen</source>
      <translation>在暗色上繪製亮調的標記，如同發光的螢幕</translation>
    </message>
    <message>
      <source>Draw two or more lines on the preview that should be level or vertical.</source>
      <translation>在預視上繪製兩條或更多應水平或垂直的線。</translation>
    </message>
    <message>
      <source>Drop Shadow</source>
      <translation>投影</translation>
    </message>
    <message>
      <source>Drop into new canvas</source>
      <translation>拖放到新畫布</translation>
    </message>
    <message>
      <source>Drop to open in a new canvas</source>
      <translation>拖放以在新畫布中開啟</translation>
    </message>
    <message>
      <source>Dropped</source>
      <translation>已捨棄</translation>
    </message>
    <message>
      <source>Duplicate / Layer via Copy</source>
      <translation>複製 / 透過複製的圖層</translation>
    </message>
    <message>
      <source>Duplicate Frame</source>
      <translation>複製影格</translation>
    </message>
    <message>
      <source>Duplicate GIF Frame</source>
      <translation>複製 GIF 幀</translation>
    </message>
    <message>
      <source>Duplicate Layer</source>
      <translation>複製圖層</translation>
    </message>
    <message>
      <source>Duplicate Layers</source>
      <translation>複製圖層</translation>
    </message>
    <message>
      <source>Duplicate Pixels</source>
      <translation>再製像素</translation>
    </message>
    <message>
      <source>EXR</source>
      <translation>EXR</translation>
    </message>
    <message>
      <source>Each channel from a layer, read as grayscale · PNG</source>
      <translation>每個通道來自一個圖層，按灰度讀取 · PNG</translation>
    </message>
    <message>
      <source>Earliest response. Hue, saturation, and shadow tint move about half as far as Version 6.</source>
      <translation>最早的回應。色相、飽和度和陰影色調的變化約為版本 6 的一半。</translation>
    </message>
    <message>
      <source>Edge</source>
      <translation>邊緣</translation>
    </message>
    <message>
      <source>Edit</source>
      <translation>編輯</translation>
    </message>
    <message>
      <source>Edit %1</source>
      <translation>編輯%1</translation>
    </message>
    <message>
      <source>Edit %1 Adjustment</source>
      <translation>編輯%1調整</translation>
    </message>
    <message>
      <source>Edit %1.</source>
      <translation>編輯%1。</translation>
    </message>
    <message>
      <source>Edit Adjustment…</source>
      <translation>編輯調整…</translation>
    </message>
    <message>
      <source>Edit Text</source>
      <translation>編輯文字</translation>
    </message>
    <message>
      <source>Editable Photoshop text becomes pixels and can’t be retyped.</source>
      <translation>可編輯的 Photoshop 文字將變為像素，無法再重新輸入。</translation>
    </message>
    <message>
      <source>Editable text layer</source>
      <translation>可編輯的文字圖層</translation>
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
      <translation>橢圓</translation>
    </message>
    <message>
      <source>Elliptical Marquee</source>
      <translation>橢圓選框</translation>
    </message>
    <message>
      <source>Emphasizes fine texture over broader edges.</source>
      <translation>強調細小紋理而非較寬的邊緣。</translation>
    </message>
    <message>
      <source>Empty selection</source>
      <translation>空的選取範圍</translation>
    </message>
    <message>
      <source>Enable Layer Mask</source>
      <translation>啟用圖層蒙版</translation>
    </message>
    <message>
      <source>Enable Lens Profile Corrections</source>
      <translation>啟用描述檔校正</translation>
    </message>
    <message>
      <source>Enable Mask</source>
      <translation>啟用遮色片</translation>
    </message>
    <message>
      <source>Enabled masks apply here, as on the canvas. Drag or scroll to move around; double-click switches between Fit and 100%.</source>
      <translation>已啟用的蒙版在此處生效，與畫布上相同。拖移或滾動以移動；連按可在“適合”和 100% 之間切換。</translation>
    </message>
    <message>
      <source>Encoding frame %1 of %2…</source>
      <translation>正在編碼第 %1 幀（共 %2 幀）…</translation>
    </message>
    <message>
      <source>End of the hue range, in degrees.</source>
      <translation>色相範圍的終點，以度為單位。</translation>
    </message>
    <message>
      <source>Enter a positive ratio within the document size limits.</source>
      <translation>請輸入文件尺寸限制以內的正比例。</translation>
    </message>
    <message>
      <source>Enter a size up to %1 pixels at this DPI.</source>
      <translation>在此 DPI 下請輸入不超過 %1 畫素的尺寸。</translation>
    </message>
    <message>
      <source>Enter a whole number from 1 to %1 px.</source>
      <translation>請輸入 1 到 %1 px 之間的整數。</translation>
    </message>
    <message>
      <source>Enter whole numbers from 1 to %1 pixels.</source>
      <translation>請輸入 1 到 %1 畫素之間的整數。</translation>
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
      <translation>擴充套件</translation>
    </message>
    <message>
      <source>Expand Selection</source>
      <translation>擴張選取範圍</translation>
    </message>
    <message>
      <source>Expand the selection by this many pixels</source>
      <translation>將選取範圍擴張這麼多像素</translation>
    </message>
    <message>
      <source>Expand…</source>
      <translation>擴張…</translation>
    </message>
    <message>
      <source>Export</source>
      <translation>匯出</translation>
    </message>
    <message>
      <source>Export %1</source>
      <translation>匯出 %1</translation>
    </message>
    <message>
      <source>Export %1 Layers as PNGs</source>
      <translation>將 %1 個圖層匯出為 PNG</translation>
    </message>
    <message>
      <source>Export As</source>
      <translation>匯出為</translation>
    </message>
    <message>
      <source>Export As…</source>
      <translation>匯出為…</translation>
    </message>
    <message>
      <source>Export Background</source>
      <translation>匯出背景</translation>
    </message>
    <message>
      <source>Export JPEG</source>
      <translation>匯出 JPEG</translation>
    </message>
    <message>
      <source>Export JPEG…</source>
      <translation>匯出 JPEG…</translation>
    </message>
    <message>
      <source>Export Layer as PNG</source>
      <translation>將圖層匯出為 PNG</translation>
    </message>
    <message>
      <source>Export Layer as PNG…</source>
      <translation>將圖層匯出為 PNG…</translation>
    </message>
    <message>
      <source>Export Layers as PNGs…</source>
      <translation>將圖層匯出為 PNG…</translation>
    </message>
    <message>
      <source>Export PNG</source>
      <translation>匯出 PNG</translation>
    </message>
    <message>
      <source>Export PNG…</source>
      <translation>匯出 PNG…</translation>
    </message>
    <message>
      <source>Export…</source>
      <translation>匯出…</translation>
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
      <translation>擴充套件顏色</translation>
    </message>
    <message>
      <source>Extension color</source>
      <translation>擴充套件顏色</translation>
    </message>
    <message>
      <source>Extract Depth</source>
      <translation>擷取深度</translation>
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
      <translation>將選取範圍邊緣淡化這麼多像素</translation>
    </message>
    <message>
      <source>Faux bold or faux italic was omitted.</source>
      <translation>已省略仿粗體或仿斜體。</translation>
    </message>
    <message>
      <source>Feather</source>
      <translation>羽化</translation>
    </message>
    <message>
      <source>Feather Selection</source>
      <translation>羽化選取範圍</translation>
    </message>
    <message>
      <source>Feather…</source>
      <translation>羽化…</translation>
    </message>
    <message>
      <source>File</source>
      <translation>檔案</translation>
    </message>
    <message>
      <source>Fill</source>
      <translation>填滿</translation>
    </message>
    <message>
      <source>Fill Mask</source>
      <translation>填滿遮色片</translation>
    </message>
    <message>
      <source>Fill Text</source>
      <translation>填滿文字</translation>
    </message>
    <message>
      <source>Fill color</source>
      <translation>填滿顏色</translation>
    </message>
    <message>
      <source>Fill the selection using surrounding pixels from this layer.</source>
      <translation>使用此圖層中周圍的像素填滿選取範圍。</translation>
    </message>
    <message>
      <source>Fill with Background</source>
      <translation>用背景色填充</translation>
    </message>
    <message>
      <source>Fill with Background Color</source>
      <translation>以背景色填滿</translation>
    </message>
    <message>
      <source>Fill with Foreground</source>
      <translation>用前景色填充</translation>
    </message>
    <message>
      <source>Fill with Foreground Color</source>
      <translation>以前景色填滿</translation>
    </message>
    <message>
      <source>Filter</source>
      <translation>濾鏡</translation>
    </message>
    <message>
      <source>Filter the layer list</source>
      <translation>過濾圖層列表</translation>
    </message>
    <message>
      <source>Filter to adjustment layers</source>
      <translation>只顯示調整圖層</translation>
    </message>
    <message>
      <source>Filter to folder layers</source>
      <translation>只顯示資料夾圖層</translation>
    </message>
    <message>
      <source>Filter to image layers</source>
      <translation>只顯示影像圖層</translation>
    </message>
    <message>
      <source>Filter to shape layers</source>
      <translation>只顯示形狀圖層</translation>
    </message>
    <message>
      <source>Filter to text layers</source>
      <translation>只顯示文字圖層</translation>
    </message>
    <message>
      <source>Filter to the selected layers</source>
      <translation>只顯示所選圖層</translation>
    </message>
    <message>
      <source>Final dimensions must be 1–%1 pixels per side.</source>
      <translation>最終尺寸必須為每邊 1–%1 畫素。</translation>
    </message>
    <message>
      <source>Finding the subject…</source>
      <translation>正在尋找主體…</translation>
    </message>
    <message>
      <source>Finish editing text</source>
      <translation>完成文字編輯</translation>
    </message>
    <message>
      <source>Firmer color than Version 2. Primary shifts stay gentler than the current process.</source>
      <translation>顏色比版本 2 更扎實。原色偏移仍比目前處理版本柔和。</translation>
    </message>
    <message>
      <source>Fit</source>
      <translation>適合</translation>
    </message>
    <message>
      <source>Fit Canvas</source>
      <translation>適合畫布</translation>
    </message>
    <message>
      <source>Fit canvas in window (Ctrl+0)</source>
      <translation>使畫布適合視窗 (Ctrl+0)</translation>
    </message>
    <message>
      <source>Flip Canvas Horizontal</source>
      <translation>水平翻轉畫布</translation>
    </message>
    <message>
      <source>Flip Canvas Vertical</source>
      <translation>垂直翻轉畫布</translation>
    </message>
    <message>
      <source>Flip Horizontal</source>
      <translation>水平翻轉</translation>
    </message>
    <message>
      <source>Flip Layer Horizontal</source>
      <translation>水平翻轉圖層</translation>
    </message>
    <message>
      <source>Flip Layer Vertical</source>
      <translation>垂直翻轉圖層</translation>
    </message>
    <message>
      <source>Flip Vertical</source>
      <translation>垂直翻轉</translation>
    </message>
    <message>
      <source>Floating Selection</source>
      <translation>浮動選區</translation>
    </message>
    <message>
      <source>Floyd–Steinberg</source>
      <translation>Floyd–Steinberg</translation>
    </message>
    <message>
      <source>Folder</source>
      <translation>資料夾</translation>
    </message>
    <message>
      <source>Folder %1</source>
      <translation>資料夾 %1</translation>
    </message>
    <message>
      <source>Folder blend mode “%1” isn’t supported. The folder will be pass-through.</source>
      <translation>不支援資料夾混合模式「%1」。該資料夾將為穿透。</translation>
    </message>
    <message>
      <source>Folders</source>
      <translation>資料夾</translation>
    </message>
    <message>
      <source>Folders nested more than 64 deep were removed (%1); their layers are in this folder.</source>
      <translation>巢狀超過 64 層的資料夾已移除（%1 個）；其中的圖層放在此資料夾中。</translation>
    </message>
    <message>
      <source>Follow System</source>
      <translation>跟隨系統</translation>
    </message>
    <message>
      <source>Font face, including bold and italic variants</source>
      <translation>字型樣式，包括粗體和斜體</translation>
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
      <translation>永遠</translation>
    </message>
    <message>
      <source>Format</source>
      <translation>格式</translation>
    </message>
    <message>
      <source>Frame %1</source>
      <translation>第 %1 影格</translation>
    </message>
    <message>
      <source>Frames</source>
      <translation>幀</translation>
    </message>
    <message>
      <source>Free</source>
      <translation>不受限制</translation>
    </message>
    <message>
      <source>Freehand</source>
      <translation>自由</translation>
    </message>
    <message>
      <source>Fringe</source>
      <translation>色邊</translation>
    </message>
    <message>
      <source>From</source>
      <translation>起點</translation>
    </message>
    <message>
      <source>Full justification was imported as left alignment.</source>
      <translation>左右對齊已以靠左對齊匯入。</translation>
    </message>
    <message>
      <source>Fuzziness</source>
      <translation>朦朧度</translation>
    </message>
    <message>
      <source>GIF</source>
      <translation>GIF</translation>
    </message>
    <message>
      <source>GIF keeps fully transparent or opaque pixels; soft edges use a 50% threshold.</source>
      <translation>GIF 只保留完全透明或不透明的畫素；柔和邊緣使用 50% 閾值。</translation>
    </message>
    <message>
      <source>Gamma</source>
      <translation>Gamma</translation>
    </message>
    <message>
      <source>Gamut Warning</source>
      <translation>色域警告</translation>
    </message>
    <message>
      <source>Gaussian</source>
      <translation>高斯分佈</translation>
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
      <translation>幾何</translation>
    </message>
    <message>
      <source>Getting depth…</source>
      <translation>正在取得深度…</translation>
    </message>
    <message>
      <source>Global</source>
      <translation>整體</translation>
    </message>
    <message>
      <source>Glow</source>
      <translation>光暈</translation>
    </message>
    <message>
      <source>Gradient</source>
      <translation>漸變</translation>
    </message>
    <message>
      <source>Gradient (G)</source>
      <translation>漸變 (G)</translation>
    </message>
    <message>
      <source>Gradient Map</source>
      <translation>漸層對應</translation>
    </message>
    <message>
      <source>Gradient Map…</source>
      <translation>漸層對應…</translation>
    </message>
    <message>
      <source>Gradient Mask</source>
      <translation>漸層遮色片</translation>
    </message>
    <message>
      <source>Gradient tool</source>
      <translation>漸變工具</translation>
    </message>
    <message>
      <source>Grading</source>
      <translation>分級</translation>
    </message>
    <message>
      <source>Grain</source>
      <translation>顆粒</translation>
    </message>
    <message>
      <source>Grain…</source>
      <translation>顆粒…</translation>
    </message>
    <message>
      <source>Gray</source>
      <translation>灰</translation>
    </message>
    <message>
      <source>Green</source>
      <translation>綠色</translation>
    </message>
    <message>
      <source>Green Amount</source>
      <translation>綠色總量</translation>
    </message>
    <message>
      <source>Green Hue</source>
      <translation>綠色色相</translation>
    </message>
    <message>
      <source>Green Primary</source>
      <translation>綠原色</translation>
    </message>
    <message>
      <source>Greens</source>
      <translation>綠色</translation>
    </message>
    <message>
      <source>Grid</source>
      <translation>網格</translation>
    </message>
    <message>
      <source>Grid Color</source>
      <translation>網格顏色</translation>
    </message>
    <message>
      <source>Grid Settings…</source>
      <translation>網格設定…</translation>
    </message>
    <message>
      <source>Gridline every</source>
      <translation>網格線間隔</translation>
    </message>
    <message>
      <source>Group Layers</source>
      <translation>圖層編組</translation>
    </message>
    <message>
      <source>Group Selected Layers</source>
      <translation>將所選圖層編組</translation>
    </message>
    <message>
      <source>Group selected layers (Ctrl+G)</source>
      <translation>將所選圖層群組（Ctrl+G）</translation>
    </message>
    <message>
      <source>Guided</source>
      <translation>引導式</translation>
    </message>
    <message>
      <source>Guides</source>
      <translation>參考線</translation>
    </message>
    <message>
      <source>H</source>
      <translation>高</translation>
    </message>
    <message>
      <source>HDR layer: keeps light brighter than white, shown as white</source>
      <translation>HDR 圖層：保留比白色更亮的光，顯示為白色</translation>
    </message>
    <message>
      <source>HSL</source>
      <translation>HSL</translation>
    </message>
    <message>
      <source>HSL lists every color. Color edits one family. Point Color adjusts a color you pick.</source>
      <translation>HSL 列出所有顏色。顏色編輯一個顏色系列。點顏色調整您選取的顏色。</translation>
    </message>
    <message>
      <source>Halation</source>
      <translation>光暈溢出</translation>
    </message>
    <message>
      <source>Halftone Diamonds</source>
      <translation>半色調菱形</translation>
    </message>
    <message>
      <source>Halftone Dots</source>
      <translation>半色調網點</translation>
    </message>
    <message>
      <source>Halftone Lines</source>
      <translation>半色調線條</translation>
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
      <translation>實光</translation>
    </message>
    <message>
      <source>Hard Mix</source>
      <translation>實色疊印混合</translation>
    </message>
    <message>
      <source>Hardness</source>
      <translation>硬度</translation>
    </message>
    <message>
      <source>Haze</source>
      <translation>霧氣</translation>
    </message>
    <message>
      <source>Height</source>
      <translation>高度</translation>
    </message>
    <message>
      <source>Height in pixels; the width follows, keeping the proportions</source>
      <translation>以畫素為單位的高度；寬度隨之變化，保持比例</translation>
    </message>
    <message>
      <source>Hex</source>
      <translation>十六進位</translation>
    </message>
    <message>
      <source>Hex color</source>
      <translation>十六進位顏色</translation>
    </message>
    <message>
      <source>Hexagon</source>
      <translation>六邊形</translation>
    </message>
    <message>
      <source>Hide </source>
      <translation>隱藏</translation>
    </message>
    <message>
      <source>Hide %1</source>
      <translation>隱藏%1</translation>
    </message>
    <message>
      <source>Hide %1 in the preview</source>
      <translation>在預覽中隱藏%1</translation>
    </message>
    <message>
      <source>Hide All (Black)</source>
      <translation>全部隱藏（黑色）</translation>
    </message>
    <message>
      <source>Hide Layer</source>
      <translation>隱藏圖層</translation>
    </message>
    <message>
      <source>Hide Layers</source>
      <translation>隱藏圖層</translation>
    </message>
    <message>
      <source>Hide Selection</source>
      <translation>隱藏選區</translation>
    </message>
    <message>
      <source>Hide Velmora</source>
      <translation>隱藏 Velmora</translation>
    </message>
    <message>
      <source>Hide the background behind a layer mask, keeping the foreground subjects. The pixels stay, so the background can be painted back at any time.</source>
      <translation>用圖層遮色片隱藏背景，保留前景主體。像素仍會保留，因此隨時可以將背景畫回來。</translation>
    </message>
    <message>
      <source>Hide the gamut warning</source>
      <translation>隱藏色域警告</translation>
    </message>
    <message>
      <source>High</source>
      <translation>高</translation>
    </message>
    <message>
      <source>High quality</source>
      <translation>高品質</translation>
    </message>
    <message>
      <source>Highlight Clipping Indicator</source>
      <translation>亮部裁切指示器</translation>
    </message>
    <message>
      <source>Highlight Priority</source>
      <translation>亮部優先</translation>
    </message>
    <message>
      <source>Highlight Priority protects bright edges. Color Priority also reduces color. Paint Overlay covers the edges evenly.</source>
      <translation>「亮部優先」保護明亮的邊緣。「顏色優先」也會減少顏色。「繪畫覆蓋」均勻覆蓋邊緣。</translation>
    </message>
    <message>
      <source>Highlight Recovery</source>
      <translation>高光恢復</translation>
    </message>
    <message>
      <source>Highlights</source>
      <translation>亮部</translation>
    </message>
    <message>
      <source>Histogram</source>
      <translation>色階分佈圖</translation>
    </message>
    <message>
      <source>Hold Shift to add or Alt to subtract for one outline</source>
      <translation>按住 Shift 增加、按住 Alt 減去一個輪廓</translation>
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
      <translation>水平間距</translation>
    </message>
    <message>
      <source>Horizontal ruler</source>
      <translation>水平標尺</translation>
    </message>
    <message>
      <source>How big the light is</source>
      <translation>光源的大小</translation>
    </message>
    <message>
      <source>How bright a light has to be to flare; near 100, only the biggest, brightest spots</source>
      <translation>光源需要多亮才會產生光暈；接近 100 時，只有最大最亮的光點才會</translation>
    </message>
    <message>
      <source>How bright a light has to be to sparkle; near 100, only the biggest, brightest spots</source>
      <translation>光源需要多亮才會閃耀；接近 100 時，只有最大最亮的光點才會</translation>
    </message>
    <message>
      <source>How bright the beams are</source>
      <translation>光束的亮度</translation>
    </message>
    <message>
      <source>How bright the lines are where the picture is black, so they show even over black</source>
      <translation>畫面為黑色處線條的亮度，使線條在黑色上也能顯示</translation>
    </message>
    <message>
      <source>How brightly lights open into discs</source>
      <translation>光點散開成圓盤的亮度</translation>
    </message>
    <message>
      <source>How far a color may be from the picked ones and still be selected</source>
      <translation>顏色與揀選的顏色相差多少仍會被選取</translation>
    </message>
    <message>
      <source>How far apart the copies are</source>
      <translation>副本之間的距離</translation>
    </message>
    <message>
      <source>How far apart the screen's lines are</source>
      <translation>螢幕線條之間的距離</translation>
    </message>
    <message>
      <source>How far each color channel (0–255) can differ from the clicked color and still be selected</source>
      <translation>每個色版（0–255）與點按顏色相差多少仍會被選取</translation>
    </message>
    <message>
      <source>How far from each edge the sharpening reaches, in pixels.</source>
      <translation>銳利化從每條邊緣向外延伸的距離，以像素為單位。</translation>
    </message>
    <message>
      <source>How far from the light the beams reach</source>
      <translation>光束從光源延伸的距離</translation>
    </message>
    <message>
      <source>How far in brightness the adjustment reaches.</source>
      <translation>調整在亮度上的作用範圍。</translation>
    </message>
    <message>
      <source>How far in hue the adjustment reaches.</source>
      <translation>調整在色相上的作用範圍。</translation>
    </message>
    <message>
      <source>How far in saturation the adjustment reaches.</source>
      <translation>調整在飽和度上的作用範圍。</translation>
    </message>
    <message>
      <source>How far into the scene the haze begins: low reaches up to the camera, high leaves all but the farthest parts clear</source>
      <translation>霧氣從場景多深處開始：值低時一直延伸到鏡頭前，值高時只有最遠處有霧</translation>
    </message>
    <message>
      <source>How far out of focus: the size of each disc</source>
      <translation>失焦程度：每個圓盤的大小</translation>
    </message>
    <message>
      <source>How far the blur softens, in pixels</source>
      <translation>模糊柔化的範圍，以像素為單位</translation>
    </message>
    <message>
      <source>How far the brightness is smoothed before it displaces the lines, from sharp ridges to rounded hills</source>
      <translation>亮度在置換線條前的平滑程度，從尖銳的脊到圓潤的丘</translation>
    </message>
    <message>
      <source>How far the colors spread apart, red one way and blue the other</source>
      <translation>顏色分開的距離，紅色朝一個方向，藍色朝另一個方向</translation>
    </message>
    <message>
      <source>How far the lens's coatings turn each streak blue along its length; none keeps the light's own color</source>
      <translation>鏡頭鍍膜沿每條光紋將其染藍的程度；為零時保留光源本身的顏色</translation>
    </message>
    <message>
      <source>How far the light spreads</source>
      <translation>光線擴散的距離</translation>
    </message>
    <message>
      <source>How far the light wraps around the subject's edges</source>
      <translation>光線環繞主體邊緣的程度</translation>
    </message>
    <message>
      <source>How far the spikes reach</source>
      <translation>星芒延伸的距離</translation>
    </message>
    <message>
      <source>How far the streaks reach across the picture</source>
      <translation>光紋在畫面上延伸的距離</translation>
    </message>
    <message>
      <source>How fine the detail it sharpens: small for crisp texture, larger for a punchier look</source>
      <translation>銳利化細節的精細程度：較小適合清晰紋理，較大效果更有力</translation>
    </message>
    <message>
      <source>How long each frame shows</source>
      <translation>每個影格顯示的時間</translation>
    </message>
    <message>
      <source>How many spikes each light has, as the lens's aperture blades make them</source>
      <translation>每個光源的星芒數量，由鏡頭光圈葉片形成</translation>
    </message>
    <message>
      <source>How many times the picture echoes, each fainter</source>
      <translation>畫面重複的次數，每次更淡</translation>
    </message>
    <message>
      <source>How much colored speckle is smoothed into the colors around it</source>
      <translation>將彩色斑點平滑融入周圍顏色的程度</translation>
    </message>
    <message>
      <source>How much fine texture and edges are kept while the grain is smoothed</source>
      <translation>平滑顆粒時保留精細紋理和邊緣的程度</translation>
    </message>
    <message>
      <source>How much grain is smoothed from the picture's brightness</source>
      <translation>從圖片亮度中平滑掉顆粒的程度</translation>
    </message>
    <message>
      <source>How much light scatters: a soft halo around bright areas, and gently lifted shadows</source>
      <translation>光線散射的程度：明亮區域周圍的柔和光暈，以及輕微提亮的陰影</translation>
    </message>
    <message>
      <source>How much of each pixel's error spreads to its neighbors. Less gives flatter areas</source>
      <translation>每個像素的誤差擴散到相鄰像素的程度。越少區域越平坦</translation>
    </message>
    <message>
      <source>How much of the gap a bright line fills; dimmer parts draw it thinner</source>
      <translation>亮線填滿間隙的程度；較暗的部分繪製得更細</translation>
    </message>
    <message>
      <source>How much of the profile distortion correction is applied.</source>
      <translation>套用多少描述檔扭曲校正。</translation>
    </message>
    <message>
      <source>How much of the profile vignetting correction is applied.</source>
      <translation>套用多少描述檔暈映校正。</translation>
    </message>
    <message>
      <source>How much the beams break up into separate shafts</source>
      <translation>光束分裂成獨立光柱的程度</translation>
    </message>
    <message>
      <source>How much the curve also changes color strength. Zero keeps the usual response; lower keeps it to brightness, higher adds more color.</source>
      <translation>曲線同時改變顏色強度的程度。零維持一般的回應；較低則只影響亮度，較高則加入更多顏色。</translation>
    </message>
    <message>
      <source>How strongly edges and fine detail are brought out</source>
      <translation>突顯邊緣和精細細節的強度</translation>
    </message>
    <message>
      <source>How the light ends on the inside: low feathers it off softly from the edge, high holds it bright and ends it crisply</source>
      <translation>光線在內側的收尾方式：值低時從邊緣柔和羽化消失，值高時保持明亮並清晰收尾</translation>
    </message>
    <message>
      <source>How the line's ends, and each of its dashes and dots, are finished</source>
      <translation>線條兩端及每段虛線和圓點的收尾方式</translation>
    </message>
    <message>
      <source>How thick the air is: haze lit by the light, thinner in front of the subject</source>
      <translation>空氣的濃度：被光照亮的霧氣，在主體前方較稀薄</translation>
    </message>
    <message>
      <source>Hue</source>
      <translation>色相</translation>
    </message>
    <message>
      <source>Hue Range</source>
      <translation>色相範圍</translation>
    </message>
    <message>
      <source>Hue Shift</source>
      <translation>色相偏移</translation>
    </message>
    <message>
      <source>Hue and saturation of this wheel.</source>
      <translation>此色環的色相與飽和度。</translation>
    </message>
    <message>
      <source>Hue around the wheel, saturation outward from the center. Right-click to show the histogram.</source>
      <translation>色相沿色輪分佈，飽和度由中心向外增加。按右鍵可顯示色階分佈圖。</translation>
    </message>
    <message>
      <source>Hue of %1.</source>
      <translation>%1的色相。</translation>
    </message>
    <message>
      <source>Hue range where green defringe runs.</source>
      <translation>綠色去除邊緣作用的色相範圍。</translation>
    </message>
    <message>
      <source>Hue range where purple defringe runs.</source>
      <translation>紫色去除邊緣作用的色相範圍。</translation>
    </message>
    <message>
      <source>Hue shifts the color, Saturation its strength, and Luminance its brightness.</source>
      <translation>色相改變顏色，飽和度改變其強度，明度改變其亮度。</translation>
    </message>
    <message>
      <source>Hue/Saturation</source>
      <translation>色相/飽和度</translation>
    </message>
    <message>
      <source>Hue/Saturation values beyond their ranges were brought within them.</source>
      <translation>超出範圍的色相/飽和度數值已調整到範圍之內。</translation>
    </message>
    <message>
      <source>Hue/Saturation…</source>
      <translation>色相/飽和度…</translation>
    </message>
    <message>
      <source>ICC profiles (*.icc *.icm *.ICC *.ICM)</source>
      <translation>ICC 配置檔案 (*.icc *.icm *.ICC *.ICM)</translation>
    </message>
    <message>
      <source>ICC profiles (*.icc *.icm)</source>
      <translation>ICC 配置檔案 (*.icc *.icm)</translation>
    </message>
    <message>
      <source>Image</source>
      <translation>影像</translation>
    </message>
    <message>
      <source>Image Size</source>
      <translation>影像大小</translation>
    </message>
    <message>
      <source>Image Size…</source>
      <translation>影像大小…</translation>
    </message>
    <message>
      <source>Image export supports canvases up to </source>
      <translation>影像匯出支援的畫布最大為 </translation>
    </message>
    <message>
      <source>Images</source>
      <translation>影像</translation>
    </message>
    <message>
      <source>Images and Projects</source>
      <translation>影像和專案</translation>
    </message>
    <message>
      <source>Import</source>
      <translation>匯入</translation>
    </message>
    <message>
      <source>Import Photoshop File</source>
      <translation>匯入 Photoshop 檔案</translation>
    </message>
    <message>
      <source>Import a file or add a blank layer.</source>
      <translation>匯入檔案或新增空白圖層。</translation>
    </message>
    <message>
      <source>Import couldn’t finish</source>
      <translation>匯入未能完成</translation>
    </message>
    <message>
      <source>Import, then open the Camera Raw Filter</source>
      <translation>匯入，然後開啟 Camera Raw 濾鏡</translation>
    </message>
    <message>
      <source>Importing images…</source>
      <translation>正在匯入影像…</translation>
    </message>
    <message>
      <source>Importing…</source>
      <translation>正在匯入…</translation>
    </message>
    <message>
      <source>Import…</source>
      <translation>匯入…</translation>
    </message>
    <message>
      <source>In %1   Out %2</source>
      <translation>輸入 %1   輸出 %2</translation>
    </message>
    <message>
      <source>Inches</source>
      <translation>英寸</translation>
    </message>
    <message>
      <source>Increase brush size</source>
      <translation>增大畫筆大小</translation>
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
      <translation>內發光</translation>
    </message>
    <message>
      <source>Inner Shadow</source>
      <translation>內陰影</translation>
    </message>
    <message>
      <source>Input %1 · Output %2</source>
      <translation>輸入 %1 · 輸出 %2</translation>
    </message>
    <message>
      <source>Input and output of the selected curve point.</source>
      <translation>所選曲線點的輸入與輸出。</translation>
    </message>
    <message>
      <source>Input black</source>
      <translation>輸入黑場</translation>
    </message>
    <message>
      <source>Input white</source>
      <translation>輸入白場</translation>
    </message>
    <message>
      <source>Inside</source>
      <translation>內部</translation>
    </message>
    <message>
      <source>Install Update</source>
      <translation>安裝更新</translation>
    </message>
    <message>
      <source>Install and Relaunch</source>
      <translation>安裝並重新啟動</translation>
    </message>
    <message>
      <source>Intensity</source>
      <translation>強度</translation>
    </message>
    <message>
      <source>Inverse</source>
      <translation>反轉選取</translation>
    </message>
    <message>
      <source>Inverse Selection</source>
      <translation>反選</translation>
    </message>
    <message>
      <source>Invert</source>
      <translation>負片效果</translation>
    </message>
    <message>
      <source>Invert Mask</source>
      <translation>負片遮色片</translation>
    </message>
    <message>
      <source>Invert Pixels / Mask</source>
      <translation>反相畫素 / 蒙版</translation>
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
      <translation>保持主體清晰</translation>
    </message>
    <message>
      <source>Keep the 16-bit layers' full precision, in a file about twice the size</source>
      <translation>保留 16 點陣圖層的完整精度，檔案大小約為兩倍</translation>
    </message>
    <message>
      <source>Keep the source moving with the brush between strokes; off starts every stroke at the source point</source>
      <translation>在各次筆畫之間讓來源隨筆刷移動；關閉時每次筆畫都從來源點開始</translation>
    </message>
    <message>
      <source>Keep the subject clear of the haze; off, it's hazed by its own distance, so a figure far off is misted</source>
      <translation>讓主體不受霧氣影響；關閉時按其距離加霧，因此遠處的人物會被霧籠罩</translation>
    </message>
    <message>
      <source>Keep transparent areas</source>
      <translation>保留透明區域</translation>
    </message>
    <message>
      <source>Keeps local contrast after luminance smoothing.</source>
      <translation>在明度平滑後保留局部對比。</translation>
    </message>
    <message>
      <source>Keeps this point fixed. Artwork is not scaled; cropped content remains outside the canvas.</source>
      <translation>保持此點固定。圖稿不會縮放；被裁掉的內容保留在畫布之外。</translation>
    </message>
    <message>
      <source>Keyboard Shortcuts</source>
      <translation>鍵盤快捷鍵</translation>
    </message>
    <message>
      <source>Keyboard Shortcuts…</source>
      <translation>鍵盤快捷鍵…</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>語言</translation>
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
      <translation>套索 / 迴圈切換模式</translation>
    </message>
    <message>
      <source>Last Filter</source>
      <translation>上次濾鏡</translation>
    </message>
    <message>
      <source>Last Filter: %1</source>
      <translation>上次濾鏡：%1</translation>
    </message>
    <message>
      <source>Later</source>
      <translation>稍後</translation>
    </message>
    <message>
      <source>Layer</source>
      <translation>圖層</translation>
    </message>
    <message>
      <source>Layer %1</source>
      <translation>圖層 %1</translation>
    </message>
    <message>
      <source>Layer 1</source>
      <translation>圖層 1</translation>
    </message>
    <message>
      <source>Layer Blend Mode</source>
      <translation>圖層混合模式</translation>
    </message>
    <message>
      <source>Layer Mask</source>
      <translation>圖層遮色片</translation>
    </message>
    <message>
      <source>Layer Opacity</source>
      <translation>圖層不透明度</translation>
    </message>
    <message>
      <source>Layer effects</source>
      <translation>圖層效果</translation>
    </message>
    <message>
      <source>Layer effects were discarded, so the appearance may differ.</source>
      <translation>圖層效果已捨棄，外觀可能有所不同。</translation>
    </message>
    <message>
      <source>Layer via Copy</source>
      <translation>透過拷貝的圖層</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask</source>
      <translation>圖層 › 新增圖層蒙版</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask (Hide All)</source>
      <translation>圖層 › 新增圖層蒙版（全部隱藏）</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask Hiding Selection</source>
      <translation>圖層 › 新增隱藏選區的圖層蒙版</translation>
    </message>
    <message>
      <source>Layer › Add Layer Mask from Selection</source>
      <translation>圖層 › 從選區新增圖層蒙版</translation>
    </message>
    <message>
      <source>Layer's Pixels</source>
      <translation>圖層像素</translation>
    </message>
    <message>
      <source>Layers</source>
      <translation>圖層</translation>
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
      <translation>左邊</translation>
    </message>
    <message>
      <source>Length</source>
      <translation>長度</translation>
    </message>
    <message>
      <source>Lens Correction</source>
      <translation>鏡頭校正</translation>
    </message>
    <message>
      <source>Lens Correction…</source>
      <translation>鏡頭校正…</translation>
    </message>
    <message>
      <source>Lens Effects</source>
      <translation>鏡頭效果</translation>
    </message>
    <message>
      <source>Lens Effects…</source>
      <translation>鏡頭效果…</translation>
    </message>
    <message>
      <source>Let the lights glow in the air around the subject, blending them into the background</source>
      <translation>讓光源在主體周圍的空氣中發光，將其融入背景</translation>
    </message>
    <message>
      <source>Levels</source>
      <translation>色階</translation>
    </message>
    <message>
      <source>Levels…</source>
      <translation>色階…</translation>
    </message>
    <message>
      <source>Lift the lines where the picture is bright, or lower them when negative, so they swell into its shapes</source>
      <translation>在畫面明亮處抬高線條，為負值時壓低，使線條隆起成畫面的形狀</translation>
    </message>
    <message>
      <source>Lifts or lowers the brightest tones.</source>
      <translation>提亮或壓暗最亮的色調。</translation>
    </message>
    <message>
      <source>Lifts or lowers the dark tones.</source>
      <translation>提亮或壓暗暗色調。</translation>
    </message>
    <message>
      <source>Lifts or lowers the darkest tones.</source>
      <translation>提亮或壓暗最暗的色調。</translation>
    </message>
    <message>
      <source>Lifts or lowers the light tones.</source>
      <translation>提亮或壓暗亮色調。</translation>
    </message>
    <message>
      <source>Light</source>
      <translation>光線</translation>
    </message>
    <message>
      <source>Light %1</source>
      <translation>光源 %1</translation>
    </message>
    <message>
      <source>Light Blue</source>
      <translation>淺藍色</translation>
    </message>
    <message>
      <source>Light Gray</source>
      <translation>淺灰色</translation>
    </message>
    <message>
      <source>Light Red</source>
      <translation>淺紅色</translation>
    </message>
    <message>
      <source>Light blooming around the lines, like a CRT's phosphors</source>
      <translation>線條周圍的光暈，如同 CRT 的螢光粉</translation>
    </message>
    <message>
      <source>Light gathered at each disc's rim, as some lenses draw it</source>
      <translation>聚集在每個圓盤邊緣的光，如某些鏡頭所呈現</translation>
    </message>
    <message>
      <source>Light on Dark</source>
      <translation>暗底亮紋</translation>
    </message>
    <message>
      <source>Light the subject from another side as well</source>
      <translation>也從另一側照亮主體</translation>
    </message>
    <message>
      <source>Lighten</source>
      <translation>變亮</translation>
    </message>
    <message>
      <source>Lighter Color</source>
      <translation>顏色變亮</translation>
    </message>
    <message>
      <source>Lightness</source>
      <translation>明度</translation>
    </message>
    <message>
      <source>Lights</source>
      <translation>亮部</translation>
    </message>
    <message>
      <source>Limited to the selection</source>
      <translation>僅限於選取範圍</translation>
    </message>
    <message>
      <source>Limits sharpening to stronger edges. Hold Alt to see the mask.</source>
      <translation>將銳利化限制在較強的邊緣。按住 Alt 鍵可檢視遮色片。</translation>
    </message>
    <message>
      <source>Line</source>
      <translation>直線</translation>
    </message>
    <message>
      <source>Line Spacing</source>
      <translation>線間距</translation>
    </message>
    <message>
      <source>Line height, baseline to baseline. Empty or 0 is Auto: 120% of the font size.</source>
      <translation>行高，從基線到基線。留空或 0 為自動：字級的 120%。</translation>
    </message>
    <message>
      <source>Line layers up with each other, the selection, or the canvas when one is selected</source>
      <translation>將圖層彼此對齊、與選取範圍對齊，或在只選取一個圖層時與畫布對齊</translation>
    </message>
    <message>
      <source>Linear</source>
      <translation>線性</translation>
    </message>
    <message>
      <source>Linear Burn</source>
      <translation>線性加深</translation>
    </message>
    <message>
      <source>Linear Dodge (Add)</source>
      <translation>線性加亮（增加）</translation>
    </message>
    <message>
      <source>Linear Light</source>
      <translation>線性光源</translation>
    </message>
    <message>
      <source>Linear blurs along the line; Radial keeps the start sharp and blurs outwards</source>
      <translation>「線性」沿直線模糊；「放射狀」保持起點清晰並向外模糊</translation>
    </message>
    <message>
      <source>Linear histogram with automatic vertical scaling. Tall spikes may extend beyond the graph; all tones from 0 to 255 remain included.</source>
      <translation>線性色階分佈圖，垂直方向自動縮放。過高的峰值可能超出圖形；0 到 255 的所有色調都包含在內。</translation>
    </message>
    <message>
      <source>Linear runs along the line; Radial spreads out from the start point</source>
      <translation>線性沿直線漸變；放射狀從起點向外擴散</translation>
    </message>
    <message>
      <source>Linear splits along one direction; Radial splits outwards from a center, sharp there</source>
      <translation>「線性」沿一個方向分離；「放射狀」從中心向外分離，中心處保持清晰</translation>
    </message>
    <message>
      <source>Lines</source>
      <translation>直線</translation>
    </message>
    <message>
      <source>Link Layer Mask</source>
      <translation>連結圖層蒙版</translation>
    </message>
    <message>
      <source>Link Mask</source>
      <translation>連結遮色片</translation>
    </message>
    <message>
      <source>Link layer and mask so they move together</source>
      <translation>連結圖層和蒙版，使它們一起移動</translation>
    </message>
    <message>
      <source>Link mask: %1</source>
      <translation>連結蒙版：%1</translation>
    </message>
    <message>
      <source>Liquify</source>
      <translation>液化</translation>
    </message>
    <message>
      <source>Liquify pushes pixels · Blur softens · Smudge drags color along</source>
      <translation>液化推動像素 · 模糊柔化 · 塗抹拖動顏色</translation>
    </message>
    <message>
      <source>Load Layer Selection</source>
      <translation>載入圖層選取範圍</translation>
    </message>
    <message>
      <source>Load Mask Selection</source>
      <translation>載入遮色片選取範圍</translation>
    </message>
    <message>
      <source>Load Profile…</source>
      <translation>載入配置檔案…</translation>
    </message>
    <message>
      <source>Loading histogram…</source>
      <translation>正在載入色階分佈圖…</translation>
    </message>
    <message>
      <source>Lock Guides</source>
      <translation>鎖定參考線</translation>
    </message>
    <message>
      <source>Lock aspect ratio</source>
      <translation>鎖定長寬比</translation>
    </message>
    <message>
      <source>Lock aspect ratio. Hold Shift while dragging a handle to turn it the other way.</source>
      <translation>鎖定長寬比。拖移控點時按住 Shift 可暫時反轉。</translation>
    </message>
    <message>
      <source>Lock original aspect ratio</source>
      <translation>鎖定原始長寬比</translation>
    </message>
    <message>
      <source>Long Dash</source>
      <translation>長虛線</translation>
    </message>
    <message>
      <source>Loop</source>
      <translation>迴圈</translation>
    </message>
    <message>
      <source>Low</source>
      <translation>低</translation>
    </message>
    <message>
      <source>Luminance</source>
      <translation>明度</translation>
    </message>
    <message>
      <source>Luminance Contrast</source>
      <translation>明度對比</translation>
    </message>
    <message>
      <source>Luminance Detail</source>
      <translation>明度細節</translation>
    </message>
    <message>
      <source>Luminance Range</source>
      <translation>明度範圍</translation>
    </message>
    <message>
      <source>Luminance Shift</source>
      <translation>明度偏移</translation>
    </message>
    <message>
      <source>Luminance of %1.</source>
      <translation>%1的明度。</translation>
    </message>
    <message>
      <source>Luminosity</source>
      <translation>明度</translation>
    </message>
    <message>
      <source>Mac Patterns</source>
      <translation>Mac 圖樣</translation>
    </message>
    <message>
      <source>Magenta</source>
      <translation>洋紅</translation>
    </message>
    <message>
      <source>Magenta / Green</source>
      <translation>洋紅 / 綠色</translation>
    </message>
    <message>
      <source>Magentas</source>
      <translation>洋紅</translation>
    </message>
    <message>
      <source>Magic</source>
      <translation>魔術</translation>
    </message>
    <message>
      <source>Magic (W) · Tab switches Wand and Object</source>
      <translation>魔術 (W) · Tab 在魔棒與物件之間切換</translation>
    </message>
    <message>
      <source>Magic Wand</source>
      <translation>魔棒</translation>
    </message>
    <message>
      <source>Make each dithered pixel this many pixels across, for a chunky old-screen look</source>
      <translation>讓每個混色像素寬這麼多像素，呈現粗顆粒的老螢幕效果</translation>
    </message>
    <message>
      <source>Make the lines waver sideways down the screen, like a CRT losing sync</source>
      <translation>讓線條沿螢幕向下左右擺動，如同失去同步的 CRT</translation>
    </message>
    <message>
      <source>Makes light and dark tones more or less different, mostly around the middle.</source>
      <translation>使亮部與暗部的差異變大或變小，主要作用於中間調。</translation>
    </message>
    <message>
      <source>Makes the color smoothing softer or tighter.</source>
      <translation>讓顏色平滑更柔和或更緊密。</translation>
    </message>
    <message>
      <source>Makes the grain coarser or finer.</source>
      <translation>使顆粒更粗或更細。</translation>
    </message>
    <message>
      <source>Makes the grain smoother or more uneven.</source>
      <translation>使顆粒更平滑或更不均勻。</translation>
    </message>
    <message>
      <source>Makes the picked color lighter or darker.</source>
      <translation>讓選取的顏色更亮或更暗。</translation>
    </message>
    <message>
      <source>Makes the picked color stronger or quieter.</source>
      <translation>讓選取的顏色更濃或更淡。</translation>
    </message>
    <message>
      <source>Makes the selected color family lighter or darker.</source>
      <translation>讓所選顏色系列更亮或更暗。</translation>
    </message>
    <message>
      <source>Makes the selected color family stronger or quieter.</source>
      <translation>讓所選顏色系列更濃或更淡。</translation>
    </message>
    <message>
      <source>Makes the vignette rounder or more square.</source>
      <translation>使暈映更圓或更方。</translation>
    </message>
    <message>
      <source>Manual</source>
      <translation>手動</translation>
    </message>
    <message>
      <source>Marquee</source>
      <translation>選取畫面</translation>
    </message>
    <message>
      <source>Marquee (M)</source>
      <translation>選框 (M)</translation>
    </message>
    <message>
      <source>Marquee / cycle shape</source>
      <translation>選框 / 迴圈切換形狀</translation>
    </message>
    <message>
      <source>Mask</source>
      <translation>遮色片</translation>
    </message>
    <message>
      <source>Mask background</source>
      <translation>遮色片背景</translation>
    </message>
    <message>
      <source>Mask foreground</source>
      <translation>遮色片前景</translation>
    </message>
    <message>
      <source>Mask's Black Areas</source>
      <translation>遮色片的黑色區域</translation>
    </message>
    <message>
      <source>Masking</source>
      <translation>遮色片</translation>
    </message>
    <message>
      <source>Master</source>
      <translation>全圖</translation>
    </message>
    <message>
      <source>Match the clicked pixel, or the average of the pixels around it</source>
      <translation>符合點按的像素，或其周圍像素的平均值</translation>
    </message>
    <message>
      <source>Medium Blue</source>
      <translation>中藍色</translation>
    </message>
    <message>
      <source>Medium Contrast</source>
      <translation>中對比</translation>
    </message>
    <message>
      <source>Menus</source>
      <translation>選單</translation>
    </message>
    <message>
      <source>Merge Down</source>
      <translation>向下合併</translation>
    </message>
    <message>
      <source>Merge Group</source>
      <translation>合併編組</translation>
    </message>
    <message>
      <source>Merge Layers</source>
      <translation>合併圖層</translation>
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
      <translation>中點</translation>
    </message>
    <message>
      <source>Midtones</source>
      <translation>中間調</translation>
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
      <translation>薄霧</translation>
    </message>
    <message>
      <source>Mixer</source>
      <translation>混色器</translation>
    </message>
    <message>
      <source>Monochromatic</source>
      <translation>單色</translation>
    </message>
    <message>
      <source>More</source>
      <translation>更多</translation>
    </message>
    <message>
      <source>More ink (darker) or less before dithering</source>
      <translation>混色前增加墨量（更暗）或減少墨量</translation>
    </message>
    <message>
      <source>Motion Blur</source>
      <translation>動態模糊</translation>
    </message>
    <message>
      <source>Motion Blur…</source>
      <translation>動態模糊…</translation>
    </message>
    <message>
      <source>Move / Transform</source>
      <translation>移動 / 變換</translation>
    </message>
    <message>
      <source>Move / Transform (V)</source>
      <translation>移動 / 變換 (V)</translation>
    </message>
    <message>
      <source>Move / Transform tool</source>
      <translation>移動 / 變換工具</translation>
    </message>
    <message>
      <source>Move Guide</source>
      <translation>移動參考線</translation>
    </message>
    <message>
      <source>Move Layer</source>
      <translation>移動圖層</translation>
    </message>
    <message>
      <source>Move Layer Down</source>
      <translation>下移圖層</translation>
    </message>
    <message>
      <source>Move Layer Up</source>
      <translation>上移圖層</translation>
    </message>
    <message>
      <source>Move Layers</source>
      <translation>移動圖層</translation>
    </message>
    <message>
      <source>Move Out of Folder</source>
      <translation>移出資料夾</translation>
    </message>
    <message>
      <source>Move Pixels</source>
      <translation>移動像素</translation>
    </message>
    <message>
      <source>Move Selection</source>
      <translation>移動選取範圍</translation>
    </message>
    <message>
      <source>Move selected pixels %1 1 px</source>
      <translation>將所選畫素向%1移動 1 畫素</translation>
    </message>
    <message>
      <source>Move selected pixels %1 10 px</source>
      <translation>將所選畫素向%1移動 10 畫素</translation>
    </message>
    <message>
      <source>Move the red and blue apart, for colored fringes on the lines</source>
      <translation>將紅色和藍色分開，使線條帶有彩色邊緣</translation>
    </message>
    <message>
      <source>Moves the picture left or right.</source>
      <translation>向左或向右移動圖片。</translation>
    </message>
    <message>
      <source>Moves the picture up or down.</source>
      <translation>向上或向下移動圖片。</translation>
    </message>
    <message>
      <source>Moves the vignette correction inward or outward.</source>
      <translation>將暈映校正向內或向外移動。</translation>
    </message>
    <message>
      <source>Multiply</source>
      <translation>色彩增值</translation>
    </message>
    <message>
      <source>Navigator</source>
      <translation>導覽器</translation>
    </message>
    <message>
      <source>Navigator (300% and above)</source>
      <translation>導航器（300% 及以上）</translation>
    </message>
    <message>
      <source>Nearest</source>
      <translation>鄰近</translation>
    </message>
    <message>
      <source>New</source>
      <translation>新建</translation>
    </message>
    <message>
      <source>New %1 Adjustment</source>
      <translation>新增%1調整</translation>
    </message>
    <message>
      <source>New Adjustment Layer</source>
      <translation>新建調整圖層</translation>
    </message>
    <message>
      <source>New Blank Layer</source>
      <translation>新建空白圖層</translation>
    </message>
    <message>
      <source>New Canvas</source>
      <translation>新建畫布</translation>
    </message>
    <message>
      <source>New Canvas…</source>
      <translation>新建畫布…</translation>
    </message>
    <message>
      <source>New Guide</source>
      <translation>新增參考線</translation>
    </message>
    <message>
      <source>New Text Layer</source>
      <translation>新增文字圖層</translation>
    </message>
    <message>
      <source>New adjustment layer</source>
      <translation>新增調整圖層</translation>
    </message>
    <message>
      <source>New blank layer</source>
      <translation>新增空白圖層</translation>
    </message>
    <message>
      <source>New blank layer (Ctrl+Shift+N)</source>
      <translation>新增空白圖層（Ctrl+Shift+N）</translation>
    </message>
    <message>
      <source>New canvas</source>
      <translation>新建畫布</translation>
    </message>
    <message>
      <source>New canvas (Ctrl+N) · Drop images here for new tabs</source>
      <translation>新建畫布 (Ctrl+N) · 將影像拖放到此處以新建標籤頁</translation>
    </message>
    <message>
      <source>New color</source>
      <translation>新顏色</translation>
    </message>
    <message>
      <source>New filter layer</source>
      <translation>新增濾鏡圖層</translation>
    </message>
    <message>
      <source>New folder</source>
      <translation>新增資料夾</translation>
    </message>
    <message>
      <source>New: %1 × %2 pixels · %3 uncompressed</source>
      <translation>新：%1 × %2 畫素 · 未壓縮 %3</translation>
    </message>
    <message>
      <source>No Update Available</source>
      <translation>沒有可用的更新</translation>
    </message>
    <message>
      <source>No commands match</source>
      <translation>沒有匹配的命令</translation>
    </message>
    <message>
      <source>No foreground subject was detected in this layer. Try an image with a more distinct subject.</source>
      <translation>未在此圖層中偵測到前景主體。請嘗試主體更明顯的影像。</translation>
    </message>
    <message>
      <source>No layers match the filter.</source>
      <translation>沒有符合過濾條件的圖層。</translation>
    </message>
    <message>
      <source>No layers yet</source>
      <translation>還沒有圖層</translation>
    </message>
    <message>
      <source>No lens metadata on this layer. Profile sliders set generic correction strength.</source>
      <translation>此圖層沒有鏡頭中繼資料。描述檔滑桿設定通用的校正強度。</translation>
    </message>
    <message>
      <source>No profile</source>
      <translation>無配置檔案</translation>
    </message>
    <message>
      <source>No tool selected · Press a tool's key to pick one · Space to pan</source>
      <translation>未選擇工具 · 按下工具的按鍵以選擇 · 空格鍵平移</translation>
    </message>
    <message>
      <source>No update feed is configured, so Velmora can’t check for updates.</source>
      <translation>未配置更新源，因此 Velmora 無法檢查更新。</translation>
    </message>
    <message>
      <source>Noise Reduction</source>
      <translation>減少雜色</translation>
    </message>
    <message>
      <source>None</source>
      <translation>無</translation>
    </message>
    <message>
      <source>Normal</source>
      <translation>正常</translation>
    </message>
    <message>
      <source>Not available for this camera</source>
      <translation>此相機不可用</translation>
    </message>
    <message>
      <source>Not enough unselected, opaque image pixels to synthesize a fill. Use a smaller selection with some surrounding image.</source>
      <translation>未選取的不透明影像像素不足，無法合成填色。請使用較小的選取範圍，並保留一些周圍的影像。</translation>
    </message>
    <message>
      <source>Nothing is selected, so there’s nowhere to paint. Choose Select › Deselect (Ctrl+D) to paint anywhere.</source>
      <translation>未選取任何內容，因此無處可繪畫。選擇「選取 › 取消選取」(Ctrl+D) 即可在任意位置繪畫。</translation>
    </message>
    <message>
      <source>Nudge %1 1 px</source>
      <translation>向%1微移 1 畫素</translation>
    </message>
    <message>
      <source>Nudge %1 10 px</source>
      <translation>向%1微移 10 畫素</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>好</translation>
    </message>
    <message>
      <source>Object</source>
      <translation>物件</translation>
    </message>
    <message>
      <source>Object Selection</source>
      <translation>物件選擇</translation>
    </message>
    <message>
      <source>Off</source>
      <translation>關閉</translation>
    </message>
    <message>
      <source>Off leaves the picture as it is. Guided straightens from lines you draw on the picture.</source>
      <translation>關閉時圖片維持原樣。引導式依您在圖片上繪製的線條進行校正。</translation>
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
      <translation>單向</translation>
    </message>
    <message>
      <source>Only 8-bit RGB and CMYK Photoshop files can be imported.</source>
      <translation>只能匯入 8 位元 RGB 和 CMYK 的 Photoshop 檔案。</translation>
    </message>
    <message>
      <source>Only print dimensions and resolution change. Pixels stay unchanged.</source>
      <translation>只更改列印尺寸和解析度。畫素保持不變。</translation>
    </message>
    <message>
      <source>Only the first text style was kept.</source>
      <translation>僅保留了第一種文字樣式。</translation>
    </message>
    <message>
      <source>Opacity</source>
      <translation>不透明度</translation>
    </message>
    <message>
      <source>Opacity digit %1 (type two for exact %)</source>
      <translation>不透明度數字 %1（連按兩個數字輸入精確百分比）</translation>
    </message>
    <message>
      <source>Opacity percent</source>
      <translation>不透明度百分比</translation>
    </message>
    <message>
      <source>Open</source>
      <translation>開啟</translation>
    </message>
    <message>
      <source>Open Project</source>
      <translation>開啟專案</translation>
    </message>
    <message>
      <source>Open Project…</source>
      <translation>開啟專案…</translation>
    </message>
    <message>
      <source>Open Recent</source>
      <translation>開啟最近使用</translation>
    </message>
    <message>
      <source>Open in a new project tab</source>
      <translation>在新專案標籤頁中開啟</translation>
    </message>
    <message>
      <source>Open one project at a time</source>
      <translation>一次開啟一個專案</translation>
    </message>
    <message>
      <source>Open project</source>
      <translation>開啟專案</translation>
    </message>
    <message>
      <source>Open “%1”?</source>
      <translation>要打開「%1」嗎？</translation>
    </message>
    <message>
      <source>Open…</source>
      <translation>開啟…</translation>
    </message>
    <message>
      <source>Optics</source>
      <translation>光學</translation>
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
      <translation>原始%1色階分佈圖</translation>
    </message>
    <message>
      <source>Original pixels · alpha-weighted histogram</source>
      <translation>原始像素 · 依不透明度加權的色階分佈圖</translation>
    </message>
    <message>
      <source>Original pixels · selection and alpha-weighted histogram</source>
      <translation>原始像素 · 依選取範圍和不透明度加權的色階分佈圖</translation>
    </message>
    <message>
      <source>Other formats: TIFF, PDF and GIF</source>
      <translation>其他格式：TIFF、PDF 和 GIF</translation>
    </message>
    <message>
      <source>Outer Glow</source>
      <translation>外發光</translation>
    </message>
    <message>
      <source>Output black</source>
      <translation>輸出黑場</translation>
    </message>
    <message>
      <source>Output white</source>
      <translation>輸出白場</translation>
    </message>
    <message>
      <source>Outside</source>
      <translation>外部</translation>
    </message>
    <message>
      <source>Oval</source>
      <translation>橢圓</translation>
    </message>
    <message>
      <source>Overlay</source>
      <translation>覆蓋</translation>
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
      <translation>頁面</translation>
    </message>
    <message>
      <source>Page %1</source>
      <translation>第 %1 頁</translation>
    </message>
    <message>
      <source>Paint</source>
      <translation>繪畫</translation>
    </message>
    <message>
      <source>Paint Mask</source>
      <translation>繪製遮色片</translation>
    </message>
    <message>
      <source>Paint Overlay</source>
      <translation>繪畫覆蓋</translation>
    </message>
    <message>
      <source>Paint with the foreground color (B), or erase pixels away (E)</source>
      <translation>用前景色繪畫 (B)，或擦除像素 (E)</translation>
    </message>
    <message>
      <source>Pan</source>
      <translation>平移</translation>
    </message>
    <message>
      <source>Parametric</source>
      <translation>參數</translation>
    </message>
    <message>
      <source>Parametric lifts tonal regions. Point places anchors on the curve.</source>
      <translation>參數曲線提升色調區域。點曲線在曲線上放置錨點。</translation>
    </message>
    <message>
      <source>Paste</source>
      <translation>貼上</translation>
    </message>
    <message>
      <source>Pasted Image</source>
      <translation>貼上的影像</translation>
    </message>
    <message>
      <source>Pause</source>
      <translation>暫停</translation>
    </message>
    <message>
      <source>Pause animation preview</source>
      <translation>暫停動畫預覽</translation>
    </message>
    <message>
      <source>Pause the animation preview.</source>
      <translation>暫停動畫預覽。</translation>
    </message>
    <message>
      <source>Pen pressure sets the opacity: a light touch paints fainter, up to the brush’s Opacity</source>
      <translation>筆壓控制不透明度：輕觸畫得更淡，最高為筆刷的不透明度</translation>
    </message>
    <message>
      <source>Pen pressure sets the size: a light touch paints a thinner line</source>
      <translation>筆壓控制大小：輕觸畫出更細的線條</translation>
    </message>
    <message>
      <source>Percent</source>
      <translation>百分比</translation>
    </message>
    <message>
      <source>Perspective</source>
      <translation>透視</translation>
    </message>
    <message>
      <source>Perspective allows stronger keystone. Rectilinear keeps the warp gentler.</source>
      <translation>透視允許更強的梯形校正。直線投影讓變形更柔和。</translation>
    </message>
    <message>
      <source>Pick another color: the next click on the picture adds it.</source>
      <translation>再選取一種顏色：在圖片上的下一次按一下會加入它。</translation>
    </message>
    <message>
      <source>Pin Light</source>
      <translation>小光源</translation>
    </message>
    <message>
      <source>Pixel Grid (800% and above)</source>
      <translation>畫素網格（800% 及以上）</translation>
    </message>
    <message>
      <source>Pixel Shape</source>
      <translation>像素形狀</translation>
    </message>
    <message>
      <source>Pixel Size</source>
      <translation>像素大小</translation>
    </message>
    <message>
      <source>Pixels</source>
      <translation>畫素</translation>
    </message>
    <message>
      <source>Play</source>
      <translation>播放</translation>
    </message>
    <message>
      <source>Play animation preview</source>
      <translation>播放動畫預覽</translation>
    </message>
    <message>
      <source>Play the animation preview.</source>
      <translation>播放動畫預覽。</translation>
    </message>
    <message>
      <source>Point</source>
      <translation>點</translation>
    </message>
    <message>
      <source>Point Color</source>
      <translation>點顏色</translation>
    </message>
    <message>
      <source>Point Sample</source>
      <translation>點狀樣本</translation>
    </message>
    <message>
      <source>Points</source>
      <translation>星芒數</translation>
    </message>
    <message>
      <source>Polygonal</source>
      <translation>多邊形</translation>
    </message>
    <message>
      <source>Polygonal Lasso</source>
      <translation>多邊形套索</translation>
    </message>
    <message>
      <source>Position</source>
      <translation>位置</translation>
    </message>
    <message>
      <source>Positive straightens lines that bow outward (barrel); negative, lines that bow inward (pincushion).</source>
      <translation>正值拉直向外彎曲的線條（桶狀）；負值拉直向內彎曲的線條（枕狀）。</translation>
    </message>
    <message>
      <source>Positive values tighten the detected mask inward; negative values expand it outward</source>
      <translation>正值向內收緊偵測到的遮色片；負值向外擴張</translation>
    </message>
    <message>
      <source>Preserve Details</source>
      <translation>保留細節</translation>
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
      <translation>減少顏色雜訊時保留彩色邊緣。</translation>
    </message>
    <message>
      <source>Preserves fine texture while luminance noise is reduced.</source>
      <translation>減少明度雜訊時保留細小紋理。</translation>
    </message>
    <message>
      <source>Preset</source>
      <translation>預設集</translation>
    </message>
    <message>
      <source>Preset sizes</source>
      <translation>預設尺寸</translation>
    </message>
    <message>
      <source>Preset sizes for screens and common formats</source>
      <translation>適用於螢幕和常用格式的預設尺寸</translation>
    </message>
    <message>
      <source>Press 1–9 for 10–90%, 0 for 100%</source>
      <translation>按 1–9 設為 10–90%，按 0 設為 100%</translation>
    </message>
    <message>
      <source>Press L to switch between Freehand and Polygonal</source>
      <translation>按 L 在自由與多邊形之間切換</translation>
    </message>
    <message>
      <source>Press M to switch between Rectangle and Ellipse</source>
      <translation>按 M 在矩形與橢圓之間切換</translation>
    </message>
    <message>
      <source>Press Tab to switch between Wand and Object</source>
      <translation>按 Tab 在魔術棒與物件之間切換</translation>
    </message>
    <message>
      <source>Press a shortcut</source>
      <translation>按下快捷鍵</translation>
    </message>
    <message>
      <source>Press keys…</source>
      <translation>按下按鍵…</translation>
    </message>
    <message>
      <source>Pressure for opacity</source>
      <translation>筆壓控制不透明度</translation>
    </message>
    <message>
      <source>Pressure for size</source>
      <translation>筆壓控制大小</translation>
    </message>
    <message>
      <source>Preview</source>
      <translation>預覽</translation>
    </message>
    <message>
      <source>Prism</source>
      <translation>稜鏡</translation>
    </message>
    <message>
      <source>Process</source>
      <translation>處理版本</translation>
    </message>
    <message>
      <source>Profile</source>
      <translation>配置檔案</translation>
    </message>
    <message>
      <source>Progressive Blur</source>
      <translation>漸進模糊</translation>
    </message>
    <message>
      <source>Progressive Blur…</source>
      <translation>漸進模糊…</translation>
    </message>
    <message>
      <source>Project tabs</source>
      <translation>專案標籤頁</translation>
    </message>
    <message>
      <source>Projection</source>
      <translation>投影</translation>
    </message>
    <message>
      <source>Proof Colors</source>
      <translation>校樣顏色</translation>
    </message>
    <message>
      <source>Protect bright areas near the edge</source>
      <translation>保護邊緣附近的明亮區域</translation>
    </message>
    <message>
      <source>Protects bright pixels while a dark vignette is applied. Used by Highlight Priority.</source>
      <translation>套用暗色暈映時保護明亮像素。用於「亮部優先」。</translation>
    </message>
    <message>
      <source>Proximity Match</source>
      <translation>近似符合</translation>
    </message>
    <message>
      <source>Pull the mask onto the image's own edges, which recovers hair and fur</source>
      <translation>將遮色片貼合到影像本身的邊緣，以恢復頭髮與毛髮</translation>
    </message>
    <message>
      <source>Pulls red and blue fringes apart toward the center to reduce color edging.</source>
      <translation>將紅色與藍色邊緣朝中心拉開，以減少顏色鑲邊。</translation>
    </message>
    <message>
      <source>Purple Amount</source>
      <translation>紫色總量</translation>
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
      <translation>之後恢復每個像素的亮度，只改變顏色</translation>
    </message>
    <message>
      <source>Quality</source>
      <translation>品質</translation>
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
      <translation>RGB 分離</translation>
    </message>
    <message>
      <source>RGB Split…</source>
      <translation>RGB 分離…</translation>
    </message>
    <message>
      <source>RGB changes brightness. Red, green, and blue also shift the color.</source>
      <translation>RGB 改變亮度。紅色、綠色與藍色還會改變顏色。</translation>
    </message>
    <message>
      <source>RGB histogram</source>
      <translation>RGB 色階分佈圖</translation>
    </message>
    <message>
      <source>Radial</source>
      <translation>放射狀</translation>
    </message>
    <message>
      <source>Radius</source>
      <translation>半徑</translation>
    </message>
    <message>
      <source>Range</source>
      <translation>範圍</translation>
    </message>
    <message>
      <source>Ratio</source>
      <translation>比例</translation>
    </message>
    <message>
      <source>Read colors from the active layer only, or from every visible layer as shown</source>
      <translation>僅從目前圖層讀取顏色，或依顯示效果從所有可見圖層讀取</translation>
    </message>
    <message>
      <source>Reading the Photoshop file…</source>
      <translation>正在讀取 Photoshop 檔案…</translation>
    </message>
    <message>
      <source>Reading the file to see what needs converting.</source>
      <translation>正在讀取檔案，查看需要轉換的內容。</translation>
    </message>
    <message>
      <source>Ready when you are</source>
      <translation>隨時可以開始</translation>
    </message>
    <message>
      <source>Rectangle</source>
      <translation>矩形</translation>
    </message>
    <message>
      <source>Rectangular Marquee</source>
      <translation>矩形選框</translation>
    </message>
    <message>
      <source>Rectilinear</source>
      <translation>直線投影</translation>
    </message>
    <message>
      <source>Red</source>
      <translation>紅</translation>
    </message>
    <message>
      <source>Red Primary</source>
      <translation>紅原色</translation>
    </message>
    <message>
      <source>Red, green, and blue of the pixel under the pointer.</source>
      <translation>指標下像素的紅、綠、藍值。</translation>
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
      <translation>紅色</translation>
    </message>
    <message>
      <source>Reduce Noise</source>
      <translation>減少雜訊</translation>
    </message>
    <message>
      <source>Reduce Noise…</source>
      <translation>減少雜訊…</translation>
    </message>
    <message>
      <source>Refine</source>
      <translation>細修</translation>
    </message>
    <message>
      <source>Refine Saturation</source>
      <translation>調整飽和度</translation>
    </message>
    <message>
      <source>Relative to current dimensions</source>
      <translation>相對於當前尺寸</translation>
    </message>
    <message>
      <source>Relaunch Now</source>
      <translation>立即重新啟動</translation>
    </message>
    <message>
      <source>Relaunch Velmora to change the language?</source>
      <translation>要重新啟動 Velmora 以更改語言嗎？</translation>
    </message>
    <message>
      <source>Release Clipping Mask</source>
      <translation>釋放剪貼蒙版</translation>
    </message>
    <message>
      <source>Remind Me Later</source>
      <translation>以後提醒我</translation>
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
      <translation>移除色差</translation>
    </message>
    <message>
      <source>Remove Distortion</source>
      <translation>移除扭曲</translation>
    </message>
    <message>
      <source>Remove Links and Delete</source>
      <translation>移除連結並刪除</translation>
    </message>
    <message>
      <source>Remove every guide line.</source>
      <translation>移除所有參考線。</translation>
    </message>
    <message>
      <source>Remove point</source>
      <translation>移除點</translation>
    </message>
    <message>
      <source>Remove this light</source>
      <translation>移除此光源</translation>
    </message>
    <message>
      <source>Remove this shortcut</source>
      <translation>移除此快捷鍵</translation>
    </message>
    <message>
      <source>Removes the lens's distortion and vignetting</source>
      <translation>去除鏡頭的畸變和暈影</translation>
    </message>
    <message>
      <source>Rename Layer</source>
      <translation>重新命名圖層</translation>
    </message>
    <message>
      <source>Rename Layer…</source>
      <translation>重新命名圖層…</translation>
    </message>
    <message>
      <source>Rename…</source>
      <translation>重新命名…</translation>
    </message>
    <message>
      <source>Reorder Layers</source>
      <translation>重新排列圖層</translation>
    </message>
    <message>
      <source>Replace</source>
      <translation>替換</translation>
    </message>
    <message>
      <source>Replace Layer Mask</source>
      <translation>替換圖層蒙版</translation>
    </message>
    <message>
      <source>Replaces this curve with a straight line or a contrast curve.</source>
      <translation>以直線或對比曲線取代此曲線。</translation>
    </message>
    <message>
      <source>Resample</source>
      <translation>重新取樣</translation>
    </message>
    <message>
      <source>Reset</source>
      <translation>復位</translation>
    </message>
    <message>
      <source>Reset </source>
      <translation>重設</translation>
    </message>
    <message>
      <source>Reset %1</source>
      <translation>重設%1</translation>
    </message>
    <message>
      <source>Reset %1 to its defaults</source>
      <translation>將%1重設為預設值</translation>
    </message>
    <message>
      <source>Reset colors</source>
      <translation>復位顏色</translation>
    </message>
    <message>
      <source>Reset curve</source>
      <translation>重設曲線</translation>
    </message>
    <message>
      <source>Resize</source>
      <translation>調整大小</translation>
    </message>
    <message>
      <source>Resizes layer pixels and applies existing transforms. Undo restores the originals.</source>
      <translation>調整圖層畫素大小並應用現有變換。復原可恢復原始內容。</translation>
    </message>
    <message>
      <source>Resolution</source>
      <translation>解析度</translation>
    </message>
    <message>
      <source>Resolution: 72 for screens, 300 for print. Click to switch.</source>
      <translation>解析度：螢幕用 72，列印用 300。點按以切換。</translation>
    </message>
    <message>
      <source>Restore Defaults</source>
      <translation>恢復預設值</translation>
    </message>
    <message>
      <source>Result: %1 × %2 pixels</source>
      <translation>結果：%1 × %2 畫素</translation>
    </message>
    <message>
      <source>Return</source>
      <translation>Return</translation>
    </message>
    <message>
      <source>Reveal All (White)</source>
      <translation>全部顯示（白色）</translation>
    </message>
    <message>
      <source>Reveal Selection</source>
      <translation>顯示選區</translation>
    </message>
    <message>
      <source>Reverse</source>
      <translation>反向</translation>
    </message>
    <message>
      <source>Revert</source>
      <translation>復原</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>右</translation>
    </message>
    <message>
      <source>Right Edges</source>
      <translation>右邊</translation>
    </message>
    <message>
      <source>Rim Light…</source>
      <translation>邊緣光…</translation>
    </message>
    <message>
      <source>Ring</source>
      <translation>光環</translation>
    </message>
    <message>
      <source>Rotate</source>
      <translation>旋轉</translation>
    </message>
    <message>
      <source>Rotate Canvas 90° Clockwise</source>
      <translation>畫布順時針旋轉 90°</translation>
    </message>
    <message>
      <source>Rotate Canvas 90° Counterclockwise</source>
      <translation>畫布逆時針旋轉 90°</translation>
    </message>
    <message>
      <source>Rotates the picture around its center.</source>
      <translation>繞中心旋轉圖片。</translation>
    </message>
    <message>
      <source>Roughness</source>
      <translation>粗糙度</translation>
    </message>
    <message>
      <source>Round</source>
      <translation>圓形</translation>
    </message>
    <message>
      <source>Round the rectangle's corners by this many pixels; 0 keeps them square</source>
      <translation>依此像素數將矩形的角變圓；0 保持直角</translation>
    </message>
    <message>
      <source>Roundness</source>
      <translation>圓度</translation>
    </message>
    <message>
      <source>Rulers</source>
      <translation>尺標</translation>
    </message>
    <message>
      <source>Sample</source>
      <translation>取樣</translation>
    </message>
    <message>
      <source>Sample Ring</source>
      <translation>取樣環</translation>
    </message>
    <message>
      <source>Sample Size</source>
      <translation>樣本尺寸</translation>
    </message>
    <message>
      <source>Sampling</source>
      <translation>取樣</translation>
    </message>
    <message>
      <source>Saturation</source>
      <translation>飽和度</translation>
    </message>
    <message>
      <source>Saturation Range</source>
      <translation>飽和度範圍</translation>
    </message>
    <message>
      <source>Saturation Shift</source>
      <translation>飽和度偏移</translation>
    </message>
    <message>
      <source>Saturation and brightness</source>
      <translation>飽和度和亮度</translation>
    </message>
    <message>
      <source>Saturation of %1.</source>
      <translation>%1的飽和度。</translation>
    </message>
    <message>
      <source>Save</source>
      <translation>儲存</translation>
    </message>
    <message>
      <source>Save As</source>
      <translation>儲存為</translation>
    </message>
    <message>
      <source>Save As…</source>
      <translation>儲存為…</translation>
    </message>
    <message>
      <source>Save Project</source>
      <translation>儲存專案</translation>
    </message>
    <message>
      <source>Save Project As</source>
      <translation>專案儲存為</translation>
    </message>
    <message>
      <source>Save changes to %1?</source>
      <translation>要儲存對 %1 的更改嗎？</translation>
    </message>
    <message>
      <source>Scale</source>
      <translation>縮放</translation>
    </message>
    <message>
      <source>Scale the export: the document stays as it is</source>
      <translation>縮放匯出：文件保持不變</translation>
    </message>
    <message>
      <source>Scale width and height together, about the center</source>
      <translation>以中心為基準同時縮放寬度和高度</translation>
    </message>
    <message>
      <source>Scanlines…</source>
      <translation>掃描線…</translation>
    </message>
    <message>
      <source>Screen</source>
      <translation>濾色</translation>
    </message>
    <message>
      <source>Search Commands</source>
      <translation>搜尋命令</translation>
    </message>
    <message>
      <source>Search Commands…</source>
      <translation>搜尋命令…</translation>
    </message>
    <message>
      <source>Search Fonts</source>
      <translation>搜尋字型</translation>
    </message>
    <message>
      <source>Search Layers</source>
      <translation>搜尋圖層</translation>
    </message>
    <message>
      <source>Search commands and tools</source>
      <translation>搜尋命令和工具</translation>
    </message>
    <message>
      <source>Search layers</source>
      <translation>搜尋圖層</translation>
    </message>
    <message>
      <source>Search layers by name</source>
      <translation>按名稱搜尋圖層</translation>
    </message>
    <message>
      <source>Search shortcuts</source>
      <translation>搜尋快捷鍵</translation>
    </message>
    <message>
      <source>Select</source>
      <translation>選取</translation>
    </message>
    <message>
      <source>Select All</source>
      <translation>全選</translation>
    </message>
    <message>
      <source>Select Subject</source>
      <translation>選擇主體</translation>
    </message>
    <message>
      <source>Select a tool</source>
      <translation>選擇工具</translation>
    </message>
    <message>
      <source>Select everything except those colors, such as all but a green screen</source>
      <translation>選取這些顏色以外的所有內容，例如綠幕以外的一切</translation>
    </message>
    <message>
      <source>Select image pixels</source>
      <translation>選擇影像畫素</translation>
    </message>
    <message>
      <source>Select image: %1</source>
      <translation>選擇影像：%1</translation>
    </message>
    <message>
      <source>Select layer mask; Alt-click to view it alone; Shift-click to enable/disable; Ctrl-click to select its black areas (Ctrl-Shift adds, Ctrl-Alt subtracts)</source>
      <translation>選擇圖層蒙版；按住 Alt 點按可單獨檢視；按住 Shift 點按可啟用/停用；按住 Ctrl 點按可選擇其黑色區域（Ctrl-Shift 新增，Ctrl-Alt 減去）</translation>
    </message>
    <message>
      <source>Select layers by clicking the canvas. Hold Ctrl to turn it the other way while you click.</source>
      <translation>點按畫布以選擇圖層。點按時按住 Ctrl 可暫時反轉。</translation>
    </message>
    <message>
      <source>Select mask: %1</source>
      <translation>選擇蒙版：%1</translation>
    </message>
    <message>
      <source>Select only similar pixels connected to the one you click; off selects them everywhere</source>
      <translation>只選取與點按像素相連的相似像素；關閉則選取所有位置的相似像素</translation>
    </message>
    <message>
      <source>Select text: %1</source>
      <translation>選擇文字：%1</translation>
    </message>
    <message>
      <source>Select this picked color.</source>
      <translation>選取此選取的顏色。</translation>
    </message>
    <message>
      <source>Select tool</source>
      <translation>選擇工具</translation>
    </message>
    <message>
      <source>Selected</source>
      <translation>已選擇</translation>
    </message>
    <message>
      <source>Selection %1 × %2 px</source>
      <translation>選區 %1 × %2 畫素</translation>
    </message>
    <message>
      <source>Set a radius above 0 to use smooth corners.</source>
      <translation>將半徑設為大於 0 才能使用平滑圓角。</translation>
    </message>
    <message>
      <source>Sets how far the glow reaches. Has no effect until Glow is raised.</source>
      <translation>設定光暈擴散的距離。提高「光暈」後才有效果。</translation>
    </message>
    <message>
      <source>Sets the brightest point. Hold Alt to see clipped highlights.</source>
      <translation>設定最亮點。按住 Alt 可檢視裁切的亮部。</translation>
    </message>
    <message>
      <source>Sets the darkest point. Hold Alt to see clipped shadows.</source>
      <translation>設定最暗點。按住 Alt 可檢視裁切的陰影。</translation>
    </message>
    <message>
      <source>Sets where the vignette begins, from the center outward.</source>
      <translation>設定暈映從中心向外開始的位置。</translation>
    </message>
    <message>
      <source>Several layers are selected. Select just one to paint on it.</source>
      <translation>選取了多個圖層。只選取一個圖層即可在其上繪畫。</translation>
    </message>
    <message>
      <source>Shadow Clipping Indicator</source>
      <translation>陰影裁切指示器</translation>
    </message>
    <message>
      <source>Shadows</source>
      <translation>陰影</translation>
    </message>
    <message>
      <source>Shafts</source>
      <translation>光柱</translation>
    </message>
    <message>
      <source>Shape</source>
      <translation>形狀</translation>
    </message>
    <message>
      <source>Shape (U) · Shift-U switches Rectangle/Ellipse</source>
      <translation>形狀 (U) · Shift-U 在矩形/橢圓之間切換</translation>
    </message>
    <message>
      <source>Shape tool</source>
      <translation>形狀工具</translation>
    </message>
    <message>
      <source>Shapes</source>
      <translation>形狀</translation>
    </message>
    <message>
      <source>Shapes fill with the foreground color; click to change it</source>
      <translation>形狀以前景色填滿；按一下可更改</translation>
    </message>
    <message>
      <source>Sharpen</source>
      <translation>銳利化</translation>
    </message>
    <message>
      <source>Sharpening</source>
      <translation>銳利化</translation>
    </message>
    <message>
      <source>Sharpen…</source>
      <translation>銳利化…</translation>
    </message>
    <message>
      <source>Shift</source>
      <translation>Shift</translation>
    </message>
    <message>
      <source>Shift Edge</source>
      <translation>移動邊緣</translation>
    </message>
    <message>
      <source>Shift-U (or Tab) steps through Rectangle, Ellipse and Line</source>
      <translation>Shift-U（或 Tab）在矩形、橢圓和直線之間切換</translation>
    </message>
    <message>
      <source>Shift-click adds a color, Alt-click takes one away.</source>
      <translation>按住 Shift 按一下可加入顏色，按住 Alt 按一下可移除顏色。</translation>
    </message>
    <message>
      <source>Shifts how blue is interpreted.</source>
      <translation>改變藍色的解讀方式。</translation>
    </message>
    <message>
      <source>Shifts how green is interpreted.</source>
      <translation>改變綠色的解讀方式。</translation>
    </message>
    <message>
      <source>Shifts how red is interpreted.</source>
      <translation>改變紅色的解讀方式。</translation>
    </message>
    <message>
      <source>Shifts the glow from cool to warm. Halation stays red. Has no effect until Glow is raised.</source>
      <translation>使光暈由冷變暖。「光暈邊」保持紅色。提高「光暈」後才有效果。</translation>
    </message>
    <message>
      <source>Shifts the picked color around the color wheel.</source>
      <translation>沿色環移動選取的顏色。</translation>
    </message>
    <message>
      <source>Shifts the picture from blue to yellow.</source>
      <translation>使圖片由藍色偏向黃色。</translation>
    </message>
    <message>
      <source>Shifts the picture from green to mauve.</source>
      <translation>使圖片由綠色偏向淡紫色。</translation>
    </message>
    <message>
      <source>Shifts the selected color family around the wheel.</source>
      <translation>沿色環移動所選顏色系列。</translation>
    </message>
    <message>
      <source>Shifts the wheels toward shadows or highlights.</source>
      <translation>將色環偏向陰影或亮部。</translation>
    </message>
    <message>
      <source>Show</source>
      <translation>顯示</translation>
    </message>
    <message>
      <source>Show </source>
      <translation>顯示</translation>
    </message>
    <message>
      <source>Show %1</source>
      <translation>顯示%1</translation>
    </message>
    <message>
      <source>Show %1 in the preview</source>
      <translation>在預覽中顯示%1</translation>
    </message>
    <message>
      <source>Show Controls</source>
      <translation>顯示控制項</translation>
    </message>
    <message>
      <source>Show Extras</source>
      <translation>顯示額外內容</translation>
    </message>
    <message>
      <source>Show Grid</source>
      <translation>顯示網格</translation>
    </message>
    <message>
      <source>Show Guides</source>
      <translation>顯示參考線</translation>
    </message>
    <message>
      <source>Show Layer</source>
      <translation>顯示圖層</translation>
    </message>
    <message>
      <source>Show Layers</source>
      <translation>顯示圖層</translation>
    </message>
    <message>
      <source>Show Rulers</source>
      <translation>顯示標尺</translation>
    </message>
    <message>
      <source>Show Transform Controls</source>
      <translation>顯示變換控制元件</translation>
    </message>
    <message>
      <source>Show clipped highlights in red on the preview.</source>
      <translation>在預覽中以紅色顯示裁切的亮部。</translation>
    </message>
    <message>
      <source>Show clipped shadows in blue on the preview.</source>
      <translation>在預覽中以藍色顯示裁切的陰影。</translation>
    </message>
    <message>
      <source>Show only some kinds of layer</source>
      <translation>只顯示某些型別的圖層</translation>
    </message>
    <message>
      <source>Show the document's own colors again</source>
      <translation>重新顯示文件本身的顏色</translation>
    </message>
    <message>
      <source>Show the image again (or Alt-click the mask thumbnail)</source>
      <translation>重新顯示影像（或按住 Alt 鍵按一下遮色片縮圖）</translation>
    </message>
    <message>
      <source>Show the options to the left</source>
      <translation>顯示左側的選項</translation>
    </message>
    <message>
      <source>Show the options to the right</source>
      <translation>顯示右側的選項</translation>
    </message>
    <message>
      <source>Show the transform box and handles (Ctrl+H). When hidden, drag anywhere to move the layer.</source>
      <translation>顯示變形框和控點 (Ctrl+H)。隱藏時，在任意位置拖移即可移動圖層。</translation>
    </message>
    <message>
      <source>Show the whole image%1</source>
      <translation>顯示整幅影像%1</translation>
    </message>
    <message>
      <source>Shrink the mask to drop the rim of background color around the subject, or grow it</source>
      <translation>收縮遮色片以去除主體周圍的背景色邊緣，或擴展遮色片</translation>
    </message>
    <message>
      <source>Size</source>
      <translation>大小</translation>
    </message>
    <message>
      <source>Skip This Version</source>
      <translation>跳過此版本</translation>
    </message>
    <message>
      <source>Smear</source>
      <translation>塗抹</translation>
    </message>
    <message>
      <source>Smear (R)</source>
      <translation>塗抹 (R)</translation>
    </message>
    <message>
      <source>Smear the split into streaks along its direction</source>
      <translation>沿分離方向將其塗抹成條紋</translation>
    </message>
    <message>
      <source>Smooth</source>
      <translation>平滑</translation>
    </message>
    <message>
      <source>Smooth Corners</source>
      <translation>平滑圓角</translation>
    </message>
    <message>
      <source>Smooth selection edges; turn off for hard pixel edges</source>
      <translation>平滑選取範圍邊緣；關閉則為硬像素邊緣</translation>
    </message>
    <message>
      <source>Smooth the detected object outline; turn off for the raw pixel mask</source>
      <translation>平滑偵測到的物件輪廓；關閉則使用原始像素遮色片</translation>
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
      <translation>平滑彩色斑點。</translation>
    </message>
    <message>
      <source>Smooths grain and noise in brightness.</source>
      <translation>平滑亮度中的顆粒與雜訊。</translation>
    </message>
    <message>
      <source>Smooths grain, at the cost of fine detail</source>
      <translation>平滑顆粒，但會損失細節</translation>
    </message>
    <message>
      <source>Smudge</source>
      <translation>塗抹</translation>
    </message>
    <message>
      <source>Smudge and Liquify work on a layer's pixels, not its mask.</source>
      <translation>塗抹和液化只作用於圖層的像素，不作用於其遮色片。</translation>
    </message>
    <message>
      <source>Snap</source>
      <translation>對齊</translation>
    </message>
    <message>
      <source>Snap To</source>
      <translation>對齊至</translation>
    </message>
    <message>
      <source>Soft Light</source>
      <translation>柔光</translation>
    </message>
    <message>
      <source>Soften the copies, more the farther they're pushed</source>
      <translation>柔化副本，推得越遠越柔和</translation>
    </message>
    <message>
      <source>Softens the edge of the vignette.</source>
      <translation>柔化暈映的邊緣。</translation>
    </message>
    <message>
      <source>Solid</source>
      <translation>實線</translation>
    </message>
    <message>
      <source>Solid, dashed or dotted; dashes grow with the line's width</source>
      <translation>實線、虛線或點線；虛線段隨線寬增大</translation>
    </message>
    <message>
      <source>Some dropped items couldn’t be read. Drag JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, or PDF files from your file manager.</source>
      <translation>部分拖入的專案無法讀取。請從檔案管理器拖入 JPEG、PNG、GIF、HEIC、HEIF、TIFF、WebP 或 PDF 檔案。</translation>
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
      <translation>像玻璃那樣分開每個副本的紅色和藍色；為 0 時副本保持清晰</translation>
    </message>
    <message>
      <source>Split the layer's original channels into four grayscale layers, Red, Green, Blue and Alpha, for Export As › Channel Pack. Color under fully transparent pixels can't be recovered</source>
      <translation>將圖層的原始色版分離為四個灰階圖層：紅、綠、藍和 Alpha，用於「轉存為 › 色版打包」。完全透明像素下的顏色無法復原</translation>
    </message>
    <message>
      <source>Split to Layers</source>
      <translation>分離為圖層</translation>
    </message>
    <message>
      <source>Spot Healing</source>
      <translation>汙點修復</translation>
    </message>
    <message>
      <source>Spot Healing Brush</source>
      <translation>汙點修復畫筆</translation>
    </message>
    <message>
      <source>Spot Healing Brush (J)</source>
      <translation>汙點修復畫筆 (J)</translation>
    </message>
    <message>
      <source>Spread</source>
      <translation>擴散</translation>
    </message>
    <message>
      <source>Spread out depths bunched together, such as a distant city, so the haze builds through them in steps; 0 keeps the depth as the model sees it</source>
      <translation>拉開擠在一起的深度（例如遠處的城市），讓霧氣逐層累積；為 0 時保持模型給出的深度</translation>
    </message>
    <message>
      <source>Spreads a glow from the bright areas.</source>
      <translation>從明亮區域擴散光暈。</translation>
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
      <translation>色相範圍的起點，以度為單位。</translation>
    </message>
    <message>
      <source>Start see-through, or with a white or black Background layer. Click to switch.</source>
      <translation>以透明開始，或使用白色或黑色背景圖層。點按以切換。</translation>
    </message>
    <message>
      <source>Stop marking colors the profile can't print</source>
      <translation>不再標示描述檔無法列印的顏色</translation>
    </message>
    <message>
      <source>Stop proofing</source>
      <translation>停止校樣</translation>
    </message>
    <message>
      <source>Stop viewing the mask</source>
      <translation>停止檢視遮色片</translation>
    </message>
    <message>
      <source>Straightens barrel or pincushion bending.</source>
      <translation>矯正桶狀或枕狀彎曲。</translation>
    </message>
    <message>
      <source>Straightens horizontal lines toward the center.</source>
      <translation>將水平線朝中心拉直。</translation>
    </message>
    <message>
      <source>Straightens vertical lines toward the center.</source>
      <translation>將垂直線朝中心拉直。</translation>
    </message>
    <message>
      <source>Strength</source>
      <translation>強度</translation>
    </message>
    <message>
      <source>Strengthens or weakens every color by the same amount.</source>
      <translation>以相同幅度增強或減弱所有顏色。</translation>
    </message>
    <message>
      <source>Strengthens or weakens the blue primary.</source>
      <translation>增強或減弱藍原色。</translation>
    </message>
    <message>
      <source>Strengthens or weakens the green primary.</source>
      <translation>增強或減弱綠原色。</translation>
    </message>
    <message>
      <source>Strengthens or weakens the red primary.</source>
      <translation>增強或減弱紅原色。</translation>
    </message>
    <message>
      <source>Strengthens quiet colors more than colors that are already strong, and protects skin tones.</source>
      <translation>對柔和顏色的增強多於已很濃烈的顏色，並保護膚色。</translation>
    </message>
    <message>
      <source>Stretches width relative to height.</source>
      <translation>相對於高度延展寬度。</translation>
    </message>
    <message>
      <source>Stroke</source>
      <translation>描邊</translation>
    </message>
    <message>
      <source>Strong Contrast</source>
      <translation>強對比</translation>
    </message>
    <message>
      <source>Style</source>
      <translation>樣式</translation>
    </message>
    <message>
      <source>Subdivisions</source>
      <translation>細分</translation>
    </message>
    <message>
      <source>Subject</source>
      <translation>主體</translation>
    </message>
    <message>
      <source>Subtract</source>
      <translation>減去</translation>
    </message>
    <message>
      <source>Swap From and To: blur the start and sharpen toward the end</source>
      <translation>交換起點和終點：模糊起點，並朝終點逐漸清晰</translation>
    </message>
    <message>
      <source>Swap colors</source>
      <translation>交換顏色</translation>
    </message>
    <message>
      <source>Swap foreground and background (X)</source>
      <translation>交換前景色和背景色 (X)</translation>
    </message>
    <message>
      <source>Swap foreground/background</source>
      <translation>互換前景色/背景色</translation>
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
      <translation>目標調整</translation>
    </message>
    <message>
      <source>Targeted adjustment</source>
      <translation>目標調整</translation>
    </message>
    <message>
      <source>Targeted adjustment: drag on the image to change that color's saturation, or its hue with Ctrl held</source>
      <translation>目標調整：在影像上拖移以變更該顏色的飽和度，按住 Ctrl 則變更其色相</translation>
    </message>
    <message>
      <source>Temperature</source>
      <translation>色溫</translation>
    </message>
    <message>
      <source>Temporary Hand tool (hold)</source>
      <translation>臨時抓手工具（按住）</translation>
    </message>
    <message>
      <source>Text</source>
      <translation>文字</translation>
    </message>
    <message>
      <source>Text Editing</source>
      <translation>文字編輯</translation>
    </message>
    <message>
      <source>Text Size</source>
      <translation>文字大小</translation>
    </message>
    <message>
      <source>Text color</source>
      <translation>文字顏色</translation>
    </message>
    <message>
      <source>Text fields keep the standard editing keys. Dialogs share the Apply/Cancel assignments above. Numeric fields use Up/Down, with Shift for larger steps. Standard desktop commands include Ctrl+Q to quit. The shortcut editor itself always uses Return to save and Esc to cancel when not recording.</source>
      <translation>文字框保留標準編輯按鍵。對話方塊共用上方的“應用/取消”分配。數字框使用上/下箭頭，按住 Shift 可加大步長。標準桌面命令包括用 Ctrl+Q 退出。快捷鍵編輯器本身在未錄製時始終用 Return 儲存、用 Esc 取消。</translation>
    </message>
    <message>
      <source>Text · Double-click to edit</source>
      <translation>文字 · 連按以編輯</translation>
    </message>
    <message>
      <source>Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace normal typing.</source>
      <translation>文字編輯快捷鍵需要 Ctrl、Alt 或 Meta，以免取代正常輸入。</translation>
    </message>
    <message>
      <source>Texture</source>
      <translation>紋理</translation>
    </message>
    <message>
      <source>That outline has too many edges to become a selection.</source>
      <translation>該輪廓的邊太多，無法成為選取範圍。</translation>
    </message>
    <message>
      <source>That profile isn’t a CMYK output profile.</source>
      <translation>該配置檔案不是 CMYK 輸出配置檔案。</translation>
    </message>
    <message>
      <source>That selection is too detailed to outline. Try a different Tolerance, or turn on Contiguous.</source>
      <translation>該選取範圍過於細碎，無法產生外框。請嘗試其他容許度，或開啟「連續」。</translation>
    </message>
    <message>
      <source>That shape is too large. A shape can cover up to %1 megapixels.</source>
      <translation>該形狀太大。形狀最多可覆蓋 %1 百萬像素。</translation>
    </message>
    <message>
      <source>That text box exceeds the %1-pixel or %2-megapixel limit.</source>
      <translation>該文字框超出了 %1 像素或 %2 百萬像素的限制。</translation>
    </message>
    <message>
      <source>The 2012 response. Calibration reaches most of the strength used by Version 6.</source>
      <translation>2012 版回應。校正可達版本 6 所用強度的大部分。</translation>
    </message>
    <message>
      <source>The Photoshop file could not be read. It may be damaged or incomplete.</source>
      <translation>無法讀取該 Photoshop 檔案。檔案可能已損毀或不完整。</translation>
    </message>
    <message>
      <source>The Photoshop stroke isn’t supported on shape layers and was omitted.</source>
      <translation>形狀圖層不支援 Photoshop 筆畫，已省略。</translation>
    </message>
    <message>
      <source>The Photoshop text warp was omitted.</source>
      <translation>已省略 Photoshop 文字彎曲。</translation>
    </message>
    <message>
      <source>The aperture's shape: round wide open, a hexagon of blades, an anamorphic oval, or a cat's eye toward the edges</source>
      <translation>光圈的形狀：全開時為圓形、葉片形成的六邊形、變形鏡頭的橢圓，或邊緣處的貓眼形</translation>
    </message>
    <message>
      <source>The blur where the line ends, and past it</source>
      <translation>直線終點及其之外的模糊</translation>
    </message>
    <message>
      <source>The blur where the line starts</source>
      <translation>直線起點處的模糊</translation>
    </message>
    <message>
      <source>The brush trails the pointer on a string this long, so a shaky hand still draws a smooth line</source>
      <translation>筆刷以此長度的「繩子」跟隨指標，即使手抖也能畫出平滑的線條</translation>
    </message>
    <message>
      <source>The canvas could not be rendered. Try a smaller canvas.</source>
      <translation>無法渲染畫布。請嘗試更小的畫布。</translation>
    </message>
    <message>
      <source>The characters to draw with, in any order: each spot gets the one whose ink best matches its tone</source>
      <translation>用於繪製的字元，順序不限：每個位置使用墨量最符合其色調的字元</translation>
    </message>
    <message>
      <source>The copied GIFs exceed this project’s animation memory limit.</source>
      <translation>複製的 GIF 超出了此專案的動畫記憶體上限。</translation>
    </message>
    <message>
      <source>The copied layers exceed this project’s %1-megapixel limit.</source>
      <translation>複製的圖層超出了此專案 %1 百萬畫素的上限。</translation>
    </message>
    <message>
      <source>The copied layers weren’t pasted. %1</source>
      <translation>拷貝的圖層未能貼上。%1</translation>
    </message>
    <message>
      <source>The file </source>
      <translation>檔案 </translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because %2. A save of it was interrupted, and the project as it was before that save is kept beside it as “%3”.</source>
      <translation>無法開啟檔案「%1」，因為%2。之前對它的一次儲存被中斷，儲存前的專案以「%3」保留在旁邊。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because it is now %2. A save of it was interrupted, and the project as it was before that save is kept beside it as “%3”. Move away what now stands at “%1” to get it back.</source>
      <translation>無法開啟檔案「%1」，因為它現在是%2。之前對它的一次儲存被中斷，儲存前的專案以「%3」保留在旁邊。移走現在位於「%1」的內容即可找回它。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because there is no such file.</source>
      <translation>無法開啟檔案“%1”，因為該檔案不存在。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be opened because “%2” beside it is %3, where Velmora keeps the project’s lock file. Move that item away and try again.</source>
      <translation>無法開啟檔案「%1」，因為旁邊的「%2」是%3，而 Velmora 在該位置存放專案的鎖定檔案。請移走該項目後再試一次。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be saved because it was moved or deleted while it was being saved.</source>
      <translation>無法儲存檔案「%1」，因為它在儲存過程中被移動或刪除。</translation>
    </message>
    <message>
      <source>The file “%1” couldn’t be saved because “%2” beside it is %3, where Velmora keeps the project’s lock file. Move that item away and try again.</source>
      <translation>無法儲存檔案「%1」，因為旁邊的「%2」是%3，而 Velmora 在該位置存放專案的鎖定檔案。請移走該項目後再試一次。</translation>
    </message>
    <message>
      <source>The folder </source>
      <translation>資料夾 </translation>
    </message>
    <message>
      <source>The folder’s blend mode isn’t one Velmora knows. The folder will be pass-through.</source>
      <translation>無法辨識該資料夾的混合模式。該資料夾將為穿透。</translation>
    </message>
    <message>
      <source>The font “%1” isn’t installed, so the text was drawn with the system font.</source>
      <translation>未安裝字體「%1」，文字已用系統字體繪製。</translation>
    </message>
    <message>
      <source>The height of each line of characters</source>
      <translation>每行字元的高度</translation>
    </message>
    <message>
      <source>The image could not be encoded.</source>
      <translation>無法編碼影像。</translation>
    </message>
    <message>
      <source>The image could not be read. It may be damaged or unavailable.</source>
      <translation>無法讀取影像。它可能已損壞或不可用。</translation>
    </message>
    <message>
      <source>The image declares a larger picture than its file holds.</source>
      <translation>此影像宣告的圖片大於其檔案所含的資料。</translation>
    </message>
    <message>
      <source>The layer has no pixels for its mask to cover, so the mask was left out.</source>
      <translation>該圖層沒有可供遮色片覆蓋的像素，因此未匯入遮色片。</translation>
    </message>
    <message>
      <source>The layer lay more than 1,000,000 pixels from the canvas and was moved to that distance.</source>
      <translation>該圖層距畫布超過 1,000,000 像素，已移到這一距離處。</translation>
    </message>
    <message>
      <source>The layer mask couldn’t be converted to 8-bit grayscale and was skipped.</source>
      <translation>圖層遮色片無法轉換為 8 位元灰階，已略過。</translation>
    </message>
    <message>
      <source>The layer mask is too large for the memory left for this document, so it was left out.</source>
      <translation>圖層遮色片超出此文件剩餘的記憶體，因此未匯入。</translation>
    </message>
    <message>
      <source>The layer mask is turned off. Shift-click its thumbnail to turn it on, then paint.</source>
      <translation>圖層遮色片已關閉。按住 Shift 點按其縮圖將其開啟，然後再繪畫。</translation>
    </message>
    <message>
      <source>The layer’s blend mode isn’t one Velmora knows and will be applied as Normal.</source>
      <translation>無法辨識該圖層的混合模式，將以「正常」套用。</translation>
    </message>
    <message>
      <source>The layer’s name was cut to its first 255 characters.</source>
      <translation>圖層名稱已截短為前 255 個字元。</translation>
    </message>
    <message>
      <source>The layer’s pixels are in channels this document’s color mode doesn’t read, so they were left out.</source>
      <translation>該圖層的像素位於此文件的色彩模式不讀取的色版中，因此未匯入。</translation>
    </message>
    <message>
      <source>The new language is used from the next launch. Open projects are saved or closed as on Quit.</source>
      <translation>新語言將在下次啟動時使用。開啟的專案會像退出時一樣被儲存或關閉。</translation>
    </message>
    <message>
      <source>The object mask could not be rendered.</source>
      <translation>無法算繪物件遮色片。</translation>
    </message>
    <message>
      <source>The project </source>
      <translation>專案 </translation>
    </message>
    <message>
      <source>The project was restored</source>
      <translation>專案已恢復</translation>
    </message>
    <message>
      <source>The project was saved</source>
      <translation>專案已儲存</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because %2.</source>
      <translation>無法開啟專案“%1”，因為%2。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is a folder.</source>
      <translation>無法開啟專案“%1”，因為其中的一個檔案是資料夾。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is a symbolic link.</source>
      <translation>無法開啟專案“%1”，因為其中的一個檔案是符號連結。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is missing.</source>
      <translation>無法開啟專案“%1”，因為其中的一個檔案遺失。</translation>
    </message>
    <message>
      <source>The project “%1” couldn’t be opened because a file inside it is not a plain file.</source>
      <translation>無法開啟專案“%1”，因為其中的一個檔案不是一般檔案。</translation>
    </message>
    <message>
      <source>The selected animation timeline is missing or invalid.</source>
      <translation>所選動畫時間軸缺失或無效。</translation>
    </message>
    <message>
      <source>The smart object was rasterized. Linked contents can’t be edited.</source>
      <translation>智慧型物件已點陣化。連結的內容無法編輯。</translation>
    </message>
    <message>
      <source>The text box is larger than the canvas, so the text was imported as pixels.</source>
      <translation>文字框大於畫布，因此文字已以像素匯入。</translation>
    </message>
    <message>
      <source>The text box is too large for the memory left for this document, so the text was imported as pixels.</source>
      <translation>文字框太大，超出此文件剩餘的記憶體，因此文字已以像素匯入。</translation>
    </message>
    <message>
      <source>The text’s style data holds more values than can be read, so the text keeps the starting style.</source>
      <translation>文字的樣式資料所含數值超出可讀取的數量，因此文字保留起始樣式。</translation>
    </message>
    <message>
      <source>The update couldn’t be downloaded intact.</source>
      <translation>未能完整下載更新。</translation>
    </message>
    <message>
      <source>The update couldn’t be saved.</source>
      <translation>無法儲存更新。</translation>
    </message>
    <message>
      <source>The update feed couldn’t be reached.</source>
      <translation>無法連線更新源。</translation>
    </message>
    <message>
      <source>The update feed couldn’t be read.</source>
      <translation>無法讀取更新源。</translation>
    </message>
    <message>
      <source>The update is downloaded and checked. Install it now?</source>
      <translation>更新已下載並校驗。要立即安裝嗎？</translation>
    </message>
    <message>
      <source>The vector shape is far larger than the canvas, so the layer keeps its own pixels.</source>
      <translation>向量形狀遠大於畫布，因此圖層保留其自身像素。</translation>
    </message>
    <message>
      <source>The vector shape is larger than 30,000 pixels a side or 200 megapixels, so it was left out.</source>
      <translation>向量形狀的邊長超過 30,000 像素或面積超過 2 億像素，因此未匯入。</translation>
    </message>
    <message>
      <source>The vector shape is larger than 30,000 pixels a side or 200 megapixels, so the layer keeps its own pixels.</source>
      <translation>向量形狀的邊長超過 30,000 像素或面積超過 2 億像素，因此圖層保留其自身像素。</translation>
    </message>
    <message>
      <source>The vector shape is too large for the memory left for this document, so it was left out.</source>
      <translation>向量形狀超出此文件剩餘的記憶體，因此未匯入。</translation>
    </message>
    <message>
      <source>The vector shape is too large for the memory left for this document, so the layer keeps its own pixels.</source>
      <translation>向量形狀超出此文件剩餘的記憶體，因此圖層保留其自身像素。</translation>
    </message>
    <message>
      <source>The vector shape’s path and stroke would take too long to draw, so it was left out.</source>
      <translation>向量形狀的路徑和筆畫繪製耗時過長，因此未匯入。</translation>
    </message>
    <message>
      <source>There isn’t enough memory to make that selection.</source>
      <translation>記憶體不足，無法建立該選取範圍。</translation>
    </message>
    <message>
      <source>These layers supply live masks</source>
      <translation>這些圖層提供實時蒙版</translation>
    </message>
    <message>
      <source>Thickness</source>
      <translation>粗細</translation>
    </message>
    <message>
      <source>This Layer</source>
      <translation>目前圖層</translation>
    </message>
    <message>
      <source>This PDF is password-protected. Save an unlocked copy, then import that.</source>
      <translation>此 PDF 受密碼保護。請儲存一份未加鎖的副本，然後匯入該副本。</translation>
    </message>
    <message>
      <source>This Photoshop file gives a length beyond the largest a file can hold. It may be damaged.</source>
      <translation>此 Photoshop 檔案給出的長度超過了檔案所能容納的最大值。檔案可能已損毀。</translation>
    </message>
    <message>
      <source>This Photoshop file uses a format version Velmora can’t read.</source>
      <translation>此 Photoshop 檔案使用了 Velmora 無法讀取的格式版本。</translation>
    </message>
    <message>
      <source>This Photoshop file uses a layer compression method that isn’t supported.</source>
      <translation>此 Photoshop 檔案使用了不受支援的圖層壓縮方式。</translation>
    </message>
    <message>
      <source>This Photoshop layer type isn’t supported and was imported as pixels.</source>
      <translation>不支援此 Photoshop 圖層類型，已作為像素匯入。</translation>
    </message>
    <message>
      <source>This adjustment type isn’t supported and was skipped.</source>
      <translation>不支援此調整類型，已略過。</translation>
    </message>
    <message>
      <source>This animation has more than </source>
      <translation>此動畫超過 </translation>
    </message>
    <message>
      <source>This clipping mask’s base isn’t supported, so clipping was skipped.</source>
      <translation>不支援此剪裁遮色片的基底圖層，已略過剪裁。</translation>
    </message>
    <message>
      <source>This file has no lens profile</source>
      <translation>此檔案沒有鏡頭配置檔案</translation>
    </message>
    <message>
      <source>This import exceeds the current </source>
      <translation>此次匯入超出了當前的 </translation>
    </message>
    <message>
      <source>This import is %1 × %2 pixels, more than the %3-megapixel limit of one image.</source>
      <translation>此匯入為 %1 × %2 像素，超過單張影像 %3 百萬像素的上限。</translation>
    </message>
    <message>
      <source>This import is %1 × %2 pixels; each side must be 1 to %3 pixels.</source>
      <translation>此匯入為 %1 × %2 像素；每邊須為 1 至 %3 像素。</translation>
    </message>
    <message>
      <source>This import would pass the project’s layer limit: a project holds at most </source>
      <translation>此次匯入將超出專案的圖層上限：一個專案最多容納 </translation>
    </message>
    <message>
      <source>This is not a valid Velmora project, or its metadata is damaged.</source>
      <translation>這不是有效的 Velmora 專案，或其元資料已損壞。</translation>
    </message>
    <message>
      <source>This layer is beyond what a project can hold and was not imported.</source>
      <translation>此圖層超出專案容量，沒有匯入。</translation>
    </message>
    <message>
      <source>This layer supplies a live mask</source>
      <translation>此圖層提供實時蒙版</translation>
    </message>
    <message>
      <source>This part of the picture cannot be drawn.</source>
      <translation>無法繪製圖片的這一部分。</translation>
    </message>
    <message>
      <source>This project exceeds the supported canvas, layer, file-size, or </source>
      <translation>此專案超出了支援的畫布、圖層、檔案大小或 </translation>
    </message>
    <message>
      <source>This project uses format version </source>
      <translation>此專案使用的格式版本為 </translation>
    </message>
    <message>
      <source>Three-Way</source>
      <translation>三向</translation>
    </message>
    <message>
      <source>Three-Way shows shadows, midtones, and highlights. The other choices show one wheel.</source>
      <translation>三向顯示陰影、中間調與亮部。其他選項顯示單一色環。</translation>
    </message>
    <message>
      <source>Threshold</source>
      <translation>臨界值</translation>
    </message>
    <message>
      <source>Tint</source>
      <translation>色調</translation>
    </message>
    <message>
      <source>To</source>
      <translation>終點</translation>
    </message>
    <message>
      <source>Toggle Clipping Mask</source>
      <translation>切換剪貼蒙版</translation>
    </message>
    <message>
      <source>Toggle Fullscreen</source>
      <translation>切換全屏</translation>
    </message>
    <message>
      <source>Toggle Fullscreen: the canvas alone on black (Esc also leaves)</source>
      <translation>切換全屏：僅在黑色背景上顯示畫布（按 Esc 也可退出）</translation>
    </message>
    <message>
      <source>Toggle Levels preview</source>
      <translation>切換色階預覽</translation>
    </message>
    <message>
      <source>Tolerance</source>
      <translation>容許度</translation>
    </message>
    <message>
      <source>Tonal Contrast</source>
      <translation>色調對比</translation>
    </message>
    <message>
      <source>Tonal Contrast…</source>
      <translation>色調對比…</translation>
    </message>
    <message>
      <source>Tones</source>
      <translation>色調數</translation>
    </message>
    <message>
      <source>Tones from black on the left to white on the right: blacks, shadows, midtones, highlights, whites. Right-click to show the vectorscope.</source>
      <translation>色調從左側的黑色到右側的白色：黑色、陰影、中間調、亮部、白色。按右鍵可顯示向量示波器。</translation>
    </message>
    <message>
      <source>Tones per channel: 2 is pure black and white</source>
      <translation>每個色版的色調數：2 為純黑白</translation>
    </message>
    <message>
      <source>Tool › %1</source>
      <translation>工具 › %1</translation>
    </message>
    <message>
      <source>Top</source>
      <translation>頂部</translation>
    </message>
    <message>
      <source>Top Edges</source>
      <translation>頂邊</translation>
    </message>
    <message>
      <source>Top Left Pixel Color</source>
      <translation>左上角畫素顏色</translation>
    </message>
    <message>
      <source>Top center</source>
      <translation>頂部置中</translation>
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
      <translation>變形</translation>
    </message>
    <message>
      <source>Transform Layer</source>
      <translation>變換圖層</translation>
    </message>
    <message>
      <source>Transform Layer / Selection</source>
      <translation>變換圖層 / 選區</translation>
    </message>
    <message>
      <source>Transform Layer Mask</source>
      <translation>變換圖層蒙版</translation>
    </message>
    <message>
      <source>Transform Layers</source>
      <translation>變換圖層</translation>
    </message>
    <message>
      <source>Transform Mask</source>
      <translation>變形遮色片</translation>
    </message>
    <message>
      <source>Transform Selection</source>
      <translation>變換選區</translation>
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
      <translation>透明畫素</translation>
    </message>
    <message>
      <source>Transparent canvas</source>
      <translation>透明畫布</translation>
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
      <translation>雙色</translation>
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
      <translation>下方像素 · 依不透明度加權的色階分佈圖</translation>
    </message>
    <message>
      <source>Undo</source>
      <translation>復原</translation>
    </message>
    <message>
      <source>Undo %1</source>
      <translation>復原%1</translation>
    </message>
    <message>
      <source>Ungroup Layers</source>
      <translation>取消圖層編組</translation>
    </message>
    <message>
      <source>Uniform</source>
      <translation>平均分佈</translation>
    </message>
    <message>
      <source>Units</source>
      <translation>單位</translation>
    </message>
    <message>
      <source>Units: pixels, inches, centimeters or millimeters. Click to switch.</source>
      <translation>單位：畫素、英寸、釐米或毫米。點按以切換。</translation>
    </message>
    <message>
      <source>Unlink Layer Mask</source>
      <translation>取消連結圖層蒙版</translation>
    </message>
    <message>
      <source>Unlink Mask</source>
      <translation>取消連結遮色片</translation>
    </message>
    <message>
      <source>Unlink layer and mask to move or transform them separately</source>
      <translation>取消連結圖層和蒙版，以便分別移動或變換</translation>
    </message>
    <message>
      <source>Unlink mask: %1</source>
      <translation>取消連結蒙版：%1</translation>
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
      <translation>更新出錯</translation>
    </message>
    <message>
      <source>Updating…</source>
      <translation>正在更新…</translation>
    </message>
    <message>
      <source>Upright</source>
      <translation>自動垂直</translation>
    </message>
    <message>
      <source>Use 1–%1 pixels per side, up to %2 megapixels, and 1–9,600 pixels/inch.</source>
      <translation>請使用每邊 1–%1 畫素、不超過 %2 百萬畫素、1–9,600 畫素/英寸。</translation>
    </message>
    <message>
      <source>Use a CMYK ICC profile, such as the one your printer gave you</source>
      <translation>使用 CMYK ICC 配置檔案，例如列印商提供的配置檔案</translation>
    </message>
    <message>
      <source>Use gridlines every 2–%1 pixels and 1–64 subdivisions, no more than the pixels between gridlines.</source>
      <translation>請使用每 2–%1 畫素一條網格線和 1–64 個細分，細分數不超過網格線間的畫素數。</translation>
    </message>
    <message>
      <source>Use smooth squircle corners at 60% smoothing, matching Figma's iOS setting</source>
      <translation>使用 60% 平滑度的超橢圓圓角，與 Figma 的 iOS 設定一致</translation>
    </message>
    <message>
      <source>Vector shape was rasterized to pixels.</source>
      <translation>向量形狀已點陣化為像素。</translation>
    </message>
    <message>
      <source>Vectorscope</source>
      <translation>向量示波器</translation>
    </message>
    <message>
      <source>Velmora</source>
      <translation>Velmora</translation>
    </message>
    <message>
      <source>Velmora Projects</source>
      <translation>Velmora 專案</translation>
    </message>
    <message>
      <source>Velmora projects</source>
      <translation>Velmora 專案</translation>
    </message>
    <message>
      <source>Velmora will convert these Photoshop features. Nothing is applied until you continue.</source>
      <translation>Velmora 將轉換以下 Photoshop 功能。在你繼續之前不會套用任何變更。</translation>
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
      <translation>垂直間距</translation>
    </message>
    <message>
      <source>Vertical ruler</source>
      <translation>垂直標尺</translation>
    </message>
    <message>
      <source>Vibrance</source>
      <translation>細部飽和度</translation>
    </message>
    <message>
      <source>View</source>
      <translation>檢視</translation>
    </message>
    <message>
      <source>Vignette</source>
      <translation>暈影</translation>
    </message>
    <message>
      <source>Vignette…</source>
      <translation>暈影…</translation>
    </message>
    <message>
      <source>Vignetting</source>
      <translation>暈映</translation>
    </message>
    <message>
      <source>Visualize Range</source>
      <translation>視覺化範圍</translation>
    </message>
    <message>
      <source>Vivid Light</source>
      <translation>強烈光源</translation>
    </message>
    <message>
      <source>Volumetric Light…</source>
      <translation>體積光…</translation>
    </message>
    <message>
      <source>W</source>
      <translation>寬</translation>
    </message>
    <message>
      <source>Wand</source>
      <translation>魔術棒</translation>
    </message>
    <message>
      <source>Warmth</source>
      <translation>暖度</translation>
    </message>
    <message>
      <source>Weakens green fringes inside the green hue range.</source>
      <translation>減弱綠色色相範圍內的綠色邊緣。</translation>
    </message>
    <message>
      <source>Weakens purple fringes inside the purple hue range.</source>
      <translation>減弱紫色色相範圍內的紫色邊緣。</translation>
    </message>
    <message>
      <source>What fills the %1 channel: a layer or group read as grayscale, or solid black or white</source>
      <translation>填充 %1 通道的內容：按灰度讀取的圖層或編組，或純黑、純白</translation>
    </message>
    <message>
      <source>What’s new
</source>
      <translation>新功能
</translation>
    </message>
    <message>
      <source>Where the light comes from, behind the subject: 0° from the right, 90° from above</source>
      <translation>光線從主體後方的哪個方向射來：0° 來自右側，90° 來自上方</translation>
    </message>
    <message>
      <source>Which way the colors spread</source>
      <translation>顏色分開的方向</translation>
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
      <translation>白平衡選擇器</translation>
    </message>
    <message>
      <source>White canvas</source>
      <translation>白色畫布</translation>
    </message>
    <message>
      <source>White · Reveal</source>
      <translation>白色 · 顯示</translation>
    </message>
    <message>
      <source>Whites</source>
      <translation>白色</translation>
    </message>
    <message>
      <source>Width</source>
      <translation>寬度</translation>
    </message>
    <message>
      <source>Width in pixels; the height follows, keeping the proportions</source>
      <translation>以畫素為單位的寬度；高度隨之變化，保持比例</translation>
    </message>
    <message>
      <source>Width:Height</source>
      <translation>寬:高</translation>
    </message>
    <message>
      <source>Width:height, such as 4:5 or 3:2</source>
      <translation>寬:高，例如 4:5 或 3:2</translation>
    </message>
    <message>
      <source>Wobble</source>
      <translation>抖動</translation>
    </message>
    <message>
      <source>Working…</source>
      <translation>正在處理…</translation>
    </message>
    <message>
      <source>Yellow</source>
      <translation>黃色</translation>
    </message>
    <message>
      <source>Yellow / Blue</source>
      <translation>黃色 / 藍色</translation>
    </message>
    <message>
      <source>Yellows</source>
      <translation>黃色</translation>
    </message>
    <message>
      <source>Your changes will be lost if you don’t save them.</source>
      <translation>如果不儲存，你的更改將會丟失。</translation>
    </message>
    <message>
      <source>You’re up to date!</source>
      <translation>已是最新版本！</translation>
    </message>
    <message>
      <source>Zoom</source>
      <translation>縮放</translation>
    </message>
    <message>
      <source>Zoom (Z)</source>
      <translation>縮放 (Z)</translation>
    </message>
    <message>
      <source>Zoom In</source>
      <translation>放大</translation>
    </message>
    <message>
      <source>Zoom Out</source>
      <translation>縮小</translation>
    </message>
    <message>
      <source>Zoom in (Ctrl++)</source>
      <translation>放大 (Ctrl++)</translation>
    </message>
    <message>
      <source>Zoom in%1, now %2. At 100% each pixel of the export is one pixel of the screen</source>
      <translation>放大%1，當前 %2。在 100% 時，匯出的每個畫素對應螢幕上的一個畫素</translation>
    </message>
    <message>
      <source>Zoom out (Ctrl+-)</source>
      <translation>縮小 (Ctrl+-)</translation>
    </message>
    <message>
      <source>Zoom out%1, now %2</source>
      <translation>縮小%1，當前 %2</translation>
    </message>
    <message>
      <source>Zoom percentage</source>
      <translation>縮放百分比</translation>
    </message>
    <message>
      <source>Zoom percentage (0.1–3200%). Press Return to apply.</source>
      <translation>縮放百分比（0.1–3200%）。按 Return 鍵套用。</translation>
    </message>
    <message>
      <source>Zoom tool</source>
      <translation>縮放工具</translation>
    </message>
    <message>
      <source>Zooms the transformed picture within the frame.</source>
      <translation>在畫框內縮放變形後的圖片。</translation>
    </message>
    <message>
      <source>a file that isn’t a Velmora project</source>
      <translation>不屬於 Velmora 專案的檔案</translation>
    </message>
    <message>
      <source>a folder</source>
      <translation>資料夾</translation>
    </message>
    <message>
      <source>a folder that isn’t a Velmora project</source>
      <translation>不屬於 Velmora 專案的資料夾</translation>
    </message>
    <message>
      <source>a folder whose manifest is too large for Velmora to check</source>
      <translation>資訊清單過大、Velmora 無法檢查的資料夾</translation>
    </message>
    <message>
      <source>a link to a file that isn’t a Velmora project</source>
      <translation>指向非 Velmora 專案檔案的連結</translation>
    </message>
    <message>
      <source>a link to a folder that isn’t a Velmora project</source>
      <translation>指向非 Velmora 專案資料夾的連結</translation>
    </message>
    <message>
      <source>a link to a folder whose manifest is too large for Velmora to check</source>
      <translation>指向資訊清單過大、Velmora 無法檢查之資料夾的連結</translation>
    </message>
    <message>
      <source>a link to an item that doesn’t exist</source>
      <translation>指向不存在項目的連結</translation>
    </message>
    <message>
      <source>a link to an item that isn’t a plain file</source>
      <translation>指向非一般檔案項目的連結</translation>
    </message>
    <message>
      <source>a named pipe</source>
      <translation>具名管道</translation>
    </message>
    <message>
      <source>a symbolic link</source>
      <translation>符號連結</translation>
    </message>
    <message>
      <source>an item that isn’t a plain file</source>
      <translation>非一般檔案的項目</translation>
    </message>
    <message>
      <source>cm</source>
      <translation>公分</translation>
    </message>
    <message>
      <source>in</source>
      <translation>英寸</translation>
    </message>
    <message>
      <source>its folder doesn’t exist</source>
      <translation>其資料夾不存在</translation>
    </message>
    <message>
      <source>its name is too long</source>
      <translation>其名稱過長</translation>
    </message>
    <message>
      <source>layer.background</source>
      <translation>背景</translation>
    </message>
    <message>
      <source>mm</source>
      <translation>公釐</translation>
    </message>
    <message>
      <source>of an input/output error</source>
      <translation>發生了輸入/輸出錯誤</translation>
    </message>
    <message>
      <source>pixels</source>
      <translation>畫素</translation>
    </message>
    <message>
      <source>pixels/inch</source>
      <translation>畫素/英寸</translation>
    </message>
    <message>
      <source>px</source>
      <translation>畫素</translation>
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
      <translation>磁碟已滿</translation>
    </message>
    <message>
      <source>the disk quota is used up</source>
      <translation>磁碟配額已用完</translation>
    </message>
    <message>
      <source>the volume is read-only</source>
      <translation>該卷為只讀</translation>
    </message>
    <message>
      <source>there is no such file</source>
      <translation>該檔案不存在</translation>
    </message>
    <message>
      <source>too many files are open</source>
      <translation>開啟的檔案過多</translation>
    </message>
    <message>
      <source>you don’t have permission</source>
      <translation>你沒有許可權</translation>
    </message>
    <message>
      <source>·</source>
      <translation>·</translation>
    </message>
    <message>
      <source>“%1” already exists, so the project wasn’t saved over it.</source>
      <translation>“%1”已存在，因此專案未覆蓋儲存到它上面。</translation>
    </message>
    <message>
      <source>“%1” already exists. Replace it?</source>
      <translation>“%1”已存在。要替換它嗎？</translation>
    </message>
    <message>
      <source>“%1” couldn’t be opened because it is a folder without a project manifest, not a Velmora project.</source>
      <translation>無法開啟「%1」，因為它是沒有專案清單的資料夾，而不是 Velmora 專案。</translation>
    </message>
    <message>
      <source>“%1” has no images to import.</source>
      <translation>“%1”中沒有可匯入的影像。</translation>
    </message>
    <message>
      <source>“%1” has nothing to export</source>
      <translation>“%1”沒有可匯出的內容</translation>
    </message>
    <message>
      <source>“%1” holds “%2”, which Velmora didn’t put there and can’t keep, so the project wasn’t saved over it. Move it out of the project and save again.</source>
      <translation>“%1”中有“%2”，它不是 Velmora 放入的，也無法保留，因此專案未覆蓋儲存。請將它移出專案後再儲存。</translation>
    </message>
    <message>
      <source>“%1” is a folder, which has no pixels of its own. Paint on a layer inside it, or on the folder’s mask.</source>
      <translation>「%1」是資料夾，沒有自己的像素。請在其中的圖層或資料夾的遮色片上繪畫。</translation>
    </message>
    <message>
      <source>“%1” is an adjustment layer, with no pixels to paint. Paint on its mask instead.</source>
      <translation>「%1」是調整圖層，沒有可繪畫的像素。請改為在其遮色片上繪畫。</translation>
    </message>
    <message>
      <source>“%1” is hidden, or inside a hidden folder. Show it to paint on it.</source>
      <translation>「%1」已隱藏，或位於隱藏的資料夾中。顯示後才能在其上繪畫。</translation>
    </message>
    <message>
      <source>“%1” is now %2, so the project wasn’t saved over it. A save of it was interrupted, and the project as it was before that save is kept beside it as “%3”. Move away what now stands at “%1” to get it back, or choose another name.</source>
      <translation>「%1」現在是%2，因此沒有覆寫儲存該專案。之前對它的一次儲存被中斷，儲存前的專案以「%3」保留在旁邊。移走現在位於「%1」的內容即可找回它，或選擇其他名稱。</translation>
    </message>
    <message>
      <source>“%1” was changed on disk.</source>
      <translation>“%1”已在磁碟上被更改。</translation>
    </message>
    <message>
      <source>“%1” was saved, but the system couldn’t confirm that it is safely on the disk (%2). Save again before you rely on it.</source>
      <translation>“%1”已儲存，但系統無法確認它已安全寫入磁碟（%2）。在依賴它之前請再儲存一次。</translation>
    </message>
    <message>
      <source>“%1” was saved. An earlier save of it was interrupted, and the project as it was before that save is kept beside it as “%2”, because what stood at “%1” wasn’t the project that save replaced. Open or move that copy if you need it.</source>
      <translation>「%1」已儲存。之前對它的一次儲存被中斷，儲存前的專案以「%2」保留在旁邊，因為原先位於「%1」的並不是那次儲存所取代的專案。如有需要，請開啟或移走該副本。</translation>
    </message>
    <message>
      <source>“%1” wasn’t done. %2</source>
      <translation>未能完成「%1」。%2</translation>
    </message>
  </context>
</TS>

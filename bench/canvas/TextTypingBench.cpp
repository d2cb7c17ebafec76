// A keystroke in a text of 10,000 characters being typed on the canvas: from
// the key reaching the canvas's text editor until the canvas shows the
// re-rendered text (the editor rewrites the draft, the session renders it,
// the canvas composites the changed tiles and paints).
#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "model/document/CanvasDocument.h"
#include "render/text/TextRenderer.h"
#include "session/core/EditorSession.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

void waitForTextPicture(const CanvasView& view) {
  while (!view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TextKeystrokeIn10000Characters(benchmark::State& state) {
  EditorSession session;
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 2400;
  document.height = 1800;
  QImage white(2400, 1800, QImage::Format_RGBA8888_Premultiplied);
  white.fill(Qt::white);
  const PixelImage pixels(white);
  document.layers.append(
      makePixelLayer(ImportedImage{pixels, pixels, QStringLiteral("Paper"), nullptr, {}}, 0, 0));
  session.setDocument(document);
  CanvasView view(session);
  view.resize(1400, 900);
  view.show();
  view.syncViewportToBounds();
  waitForTextPicture(view);

  TextDraftController& texts = session.textDrafts();
  texts.beginTextBox(QRectF(100, 100, 2200, 1600));
  TextDraft draft = *texts.textDraft();
  draft.style.fontName = QStringLiteral("DejaVuSans");
  draft.style.fontSize = 24;
  QString content;
  const QString words = QStringLiteral("velmora types text on the canvas ");
  while (content.size() < 10'000)
    content += words;
  content.truncate(10'000);
  draft.style.content = content;
  draft.selection = {5'000, 0};
  texts.setTextDraft(draft);
  waitForTextPicture(view);
  InlineTextEditor* editor = view.inlineTextEditor();
  if (!editor) {
    state.SkipWithError("no text editor");
    return;
  }
  bool insert = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Typing a letter, then deleting it: every iteration is one keystroke.
    QKeyEvent key(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                  insert ? QStringLiteral("x") : QString());
    QCoreApplication::sendEvent(editor, &key);
    waitForTextPicture(view);
    view.repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    insert = !insert;
  }
  state.counters["characters"] = double(texts.textDraft()->style.content.size());
}
BENCHMARK(BM_TextKeystrokeIn10000Characters)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

namespace {

/// The text render alone of a key typed into the keystroke benchmark's text
/// (600 characters at 96 points in a 5,200 × 3,200 box, typed at its
/// 300th): the lines the key changed drawn again into a recycled bitmap.
void BM_TextRenderOfAKeystrokeInLargeGlyphs(benchmark::State& state) {
  LayerTextStyle style;
  style.fontName = QStringLiteral("DejaVuSans");
  style.fontSize = 96;
  while (style.content.size() < 600)
    style.content += QStringLiteral("velmora types text on the canvas ");
  style.boxSize = QSizeF(5200, 3200);
  TextRenderer::Recycling recycling;
  PixelImage previous = TextRenderer::render(style);
  LayerTextStyle before = style;
  bool insert = true;
  for (auto _ : state) {
    LayerTextStyle after = before;
    if (insert)
      after.content.insert(300, u'x');
    else
      after.content.remove(300, 1);
    QRect rows;
    previous = TextRenderer::render(after, before, previous, &rows, &recycling);
    before = after;
    insert = !insert;
  }
}
BENCHMARK(BM_TextRenderOfAKeystrokeInLargeGlyphs)->Unit(benchmark::kMillisecond);

} // namespace

// The Rim Light section: the glow of all lights, a block of rows for each light, and Add Light.
#include "platform/Localization.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "ui/panels/filter/FilterColorWell.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

/// The light of `settings` with `id`; for a light that is gone, a scratch
/// light whose writes go nowhere.
RimLight& lightWithID(FilterSettings& settings, const QUuid& id) {
  // The light is looked up by identity on each access, so a caller that keeps only the id still
  // reaches the right light after others are removed and the indices shift.
  for (RimLight& light : settings.rimLight.lights)
    if (light.id == id)
      return light;
  thread_local RimLight gone;
  // Refilled on each miss, so what a caller wrote into the scratch light earlier is not read back
  // later. A second miss on the same thread overwrites what the first one returned.
  gone = settings.rimLight.light(id);
  return gone;
}

/// A colour picker open on a rim light finishes, applying, so its colour
/// lands on the light it was opened for before the lights move.
void finishRimLightPicker(EditorSession& session) {
  // Called before any change to the list of lights. The picker is opened with an index, and
  // removing the first of three lights would turn index 2 into index 1.
  ColorPickerController& picking = session.colorPicking();
  // A picker open on some other target is left open, since a change to the lights does not concern
  // it.
  if (const std::shared_ptr<ColorPickerState>& picker = picking.colorPicker();
      picker && picker->target.as<ColorPickerTarget::RimLight>())
    picking.finishColorPicker(true);
}

/// The identities of the lights, in order: what the blocks are laid out for.
QString rimLightLayout(const FilterSettings& settings) {
  // Joined without a separator, which stays unambiguous because each identity has the same length
  // as text. Adding, removing or reordering lights changes the string; changing an angle or a
  // colour does not.
  QString ids;
  for (const RimLight& light : settings.rimLight.lights)
    ids += light.id.toString();
  return ids;
}

} // namespace

void buildRimLightSection(FilterSheet& sheet) {
  // The blocks follow the list of lights: the section is laid out anew when
  // a light comes or goes, never for a value.
  sheet.rebuildWhen(rimLightLayout);
  // One accessor serves both reading and writing, as it returns a reference into the settings it
  // is given.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Glow"),
                   .field = [](FilterSettings& s) -> double& { return s.rimLight.glow; },
                   .unit = "%",
                   .help = VELMORA_TR_NOOP("Let the lights glow in the air around the subject, "
                                           "blending them into the background")});
  EditorSession& session = sheet.session();
  // A copy of the list, used for the whole layout so that the numbering, the remove buttons and
  // the Add Light test agree on one count.
  const QList<RimLight> lights = sheet.settings().rimLight.lights;
  for (int index = 0; index < lights.size(); ++index) {
    // The callbacks below capture this id by value, not the loop index, because they run long
    // after the loop and the index may by then name another light.
    const QUuid id = lights[index].id;
    auto* divider = new QFrame(&sheet.section());
    divider->setFrameShape(QFrame::HLine);
    sheet.sectionColumn().addWidget(divider);

    auto* header = new QWidget(&sheet.section());
    header->setObjectName(QStringLiteral("lightHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The number is the position, not part of the light: once the first of three is removed, the
    // former Light 2 is laid out as Light 1.
    auto* title = new QLabel(localized(VELMORA_TR_NOOP("Light %1")).arg(index + 1), header);
    title->setObjectName(QStringLiteral("heading"));
    // Derived from the label's own font, so the heading scales with it: 13 points become 14.3.
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    title->setFont(headline);
    line->addWidget(title);
    line->addStretch(1);
    // The well reads its colour by id, but the picker is opened by index, so a click first
    // searches the current list for the light. If it is gone, no picker opens.
    FilterColorWell* well = sheet.colorWell(
        VELMORA_TR_NOOP("Choose this light's color"),
        [id](const FilterSettings& s) { return s.rimLight.light(id).color; },
        [&session, &sheet, id] {
          const QList<RimLight> now = sheet.settings().rimLight.lights;
          for (int i = 0; i < now.size(); ++i)
            if (now[i].id == id)
              session.colorPicking().openRimLightColorPicker(i);
        });
    well->setObjectName(QStringLiteral("lightWell"));
    well->setParent(header);
    line->addWidget(well);
    // With a single light there is no remove button, so the last light cannot be removed from
    // here. The layout is redone when the count changes, which brings the button in or takes it
    // away.
    if (lights.size() >= 2) {
      auto* remove = new QToolButton(header);
      remove->setObjectName(QStringLiteral("removeLight"));
      remove->setAutoRaise(true);
      remove->setIcon(remove->style()->standardIcon(QStyle::SP_DialogDiscardButton));
      remove->setText(QStringLiteral("−"));
      remove->setToolTip(localized(VELMORA_TR_NOOP("Remove this light")));
      remove->setAccessibleName(remove->toolTip());
      QObject::connect(remove, &QToolButton::clicked, &sheet, [&sheet, &session, id] {
        // The picker must finish before the removal below shifts the indices.
        finishRimLightPicker(session);
        sheet.changeSettings([id](FilterSettings& s) {
          // Matching by id makes this a no-op if the light has already gone.
          s.rimLight.lights.removeIf([id](const RimLight& light) { return light.id == id; });
        });
      });
      line->addWidget(remove);
    }
    sheet.sectionColumn().addWidget(header);

    // These rows reach their light through lightWithID, so a row used after its light has gone
    // touches the scratch light, not a neighbour.
    sheet.sliderRow(
        {.label = VELMORA_TR_NOOP("Angle"),
         .field = [id](FilterSettings& s) -> double& { return lightWithID(s, id).angle; },
         .lower = -180,
         .upper = 180,
         .unit = "°",
         .help = VELMORA_TR_NOOP("Where the light comes from, behind the subject: 0° "
                                 "from the right, 90° from above")});
    sheet.sliderRow(
        {.label = VELMORA_TR_NOOP("Strength"),
         .field = [id](FilterSettings& s) -> double& { return lightWithID(s, id).strength; },
         .unit = "%"});
    sheet.sliderRow(
        {.label = VELMORA_TR_NOOP("Width"),
         .field = [id](FilterSettings& s) -> double& { return lightWithID(s, id).width; },
         .unit = "%",
         .help = VELMORA_TR_NOOP("How far the light wraps around the subject's edges")});
    sheet.sliderRow(
        {.label = VELMORA_TR_NOOP("Choke"),
         .field = [id](FilterSettings& s) -> double& { return lightWithID(s, id).choke; },
         .unit = "%",
         .help = VELMORA_TR_NOOP("How the light ends on the inside: low feathers it off softly "
                                 "from the edge, high holds it bright and ends it crisply")});
  }
  // At the maximum the button is left out, and the rebuild after a removal brings it back.
  if (lights.size() < RimLightSettings::maximumLights) {
    auto* add = new QPushButton(localized(VELMORA_TR_NOOP("Add Light")), &sheet.section());
    add->setObjectName(QStringLiteral("addLight"));
    add->setToolTip(localized(VELMORA_TR_NOOP("Light the subject from another side as well")));
    QObject::connect(add, &QPushButton::clicked, &sheet, [&sheet, &session] {
      finishRimLightPicker(session);
      // nextLight is asked on the settings being changed, so it sees the list as it is at the
      // click, not as it was at layout.
      sheet.changeSettings(
          [](FilterSettings& s) { s.rimLight.lights.append(s.rimLight.nextLight()); });
    });
    sheet.sectionColumn().addWidget(add, 0, Qt::AlignLeft);
  }
}

} // namespace velmora

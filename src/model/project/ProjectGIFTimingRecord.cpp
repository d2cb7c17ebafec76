/*
 * Converts frame timing between the map of overrides used in memory and the list stored in the
 * manifest, and that list to and from JSON. Reading fills a record first; frameTiming then turns
 * it into the map form as a separate step.
 */
#include "model/project/ProjectGIFTimingRecord.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>

namespace velmora {

using namespace Qt::StringLiterals;

ProjectGIFTimingRecord::ProjectGIFTimingRecord(const GIFFrameTiming& timing)
    : mode(timing.mode), uniformDelay(timing.uniformDelay) {
  for (const auto& [index, duration] : timing.frameDelays)
    frameDelays.push_back({index, duration});
}

GIFFrameTiming ProjectGIFTimingRecord::frameTiming() const {
  GIFFrameTiming timing;
  timing.mode = mode;
  timing.uniformDelay = uniformDelay;
  // Assigning by index settles duplicates: entries of 0.1 and then 0.3 seconds for index 2 leave
  // 0.3.
  for (const ProjectGIFDelayRecord& delay : frameDelays)
    timing.frameDelays[delay.index] = delay.duration;
  return timing;
}

QJsonObject ProjectGIFTimingRecord::toJson() const {
  QJsonArray delays;
  for (const ProjectGIFDelayRecord& delay : frameDelays)
    delays.append(QJsonObject{{u"index"_s, delay.index}, {u"duration"_s, delay.duration}});
  return {{u"mode"_s, gifDelayModeTitle(mode)},
          {u"uniformDelay"_s, uniformDelay},
          {u"frameDelays"_s, delays}};
}

ProjectGIFTimingRecord ProjectGIFTimingRecord::fromJson(const QJsonObject& object) {
  ProjectGIFTimingRecord record;
  const auto modeValue = gifDelayModeFromTitle(requireString(object, "mode"_L1));
  if (!modeValue)
    throw DecodingError("key \"mode\": unknown delay mode");
  record.mode = *modeValue;
  record.uniformDelay = requireDouble(object, "uniformDelay"_L1);
  // Required even without overrides, which matches toJson: it writes an empty array in that case.
  const QJsonArray delays = requireArray(object, "frameDelays"_L1);
  for (qsizetype i = 0; i < delays.size(); ++i) {
    const QJsonObject delay = objectElement(delays, i, "frameDelays"_L1);
    record.frameDelays.push_back(
        {requireInt(delay, "index"_L1), requireDouble(delay, "duration"_L1)});
  }
  return record;
}

} // namespace velmora

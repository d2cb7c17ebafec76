// Feeds arbitrary bytes to the action-descriptor reader (versioned and not)
// and to the engine-data parser, with the lookups made on what they give.
#include "io/psd/DescriptorReader.h"
#include "io/psd/EngineDataParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const bool versioned : {true, false}) {
    velmora::DescriptorReader reader(bytes);
    if (const auto map = reader.readDescriptor(versioned)) {
      for (const auto& [key, value] : *map) {
        velmora::descriptorNumber(key, *map);
        velmora::descriptorRect(key, *map);
        if (value.kind == velmora::DescriptorValue::Kind::data)
          velmora::EngineDataParser::parse(value.data);
      }
      if (reader.offset() > bytes.size())
        __builtin_trap();
    } else if (reader.offset() != 0) {
      __builtin_trap();
    }
  }
  if (const auto engine = velmora::EngineDataParser::parse(bytes)) {
    if (engine->kind != velmora::Engine::Kind::dict)
      __builtin_trap();
    engine->value({QStringLiteral("EngineDict"), QStringLiteral("StyleRun")});
  }
  return 0;
}

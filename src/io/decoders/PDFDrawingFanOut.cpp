#include "io/decoders/PDFDrawingFanOut.h"

#include <QHash>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace velmora {

namespace {

/// Bytes all the streams read may inflate to; a file whose streams inflate
/// to more is refused.
constexpr qsizetype inflateBudget = qsizetype(64) << 20;

/// Arrays and dictionaries nested deeper than this are not read further.
constexpr int deepestValue = 64;

/// Forms drawn inside forms deeper than this count as too many drawings
/// (Qt PDF's renderer stops far sooner).
constexpr int deepestForms = 128;

/// Forms weighed, and forms looked at as candidates for a name not known,
/// before the count gives up and says too many.
constexpr std::int64_t stepLimit = 2'000'000;

/// How many `Do` operators an unreadable content stream of `bytes` may hold.
constexpr std::int64_t bytesPerDo = 3;

bool isWhite(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(char c) {
  return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr;
}

bool isRegular(char c) {
  return !isWhite(c) && !isDelimiter(c);
}

/// A PDF value, as far as the count needs it.
struct Value {
  enum class Kind { none, number, name, reference, array, dictionary, other };
  Kind kind = Kind::none;
  double number = 0;
  /// A name (its #xx escapes undone) or a keyword.
  QByteArray text;
  int reference = -1;
  /// Array elements, or dictionary values.
  std::vector<Value> elements;
  std::vector<QByteArray> keys;

  const Value* find(const char* key) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key)
        return &elements[i];
    return nullptr;
  }
  bool isName(const char* name) const { return kind == Kind::name && text == name; }
};

/// Reads tokens and values from bytes, never past their end.
class Reader {
public:
  Reader(const char* data, qsizetype size, qsizetype at = 0) : data_(data), size_(size), at_(at) {}

  qsizetype at() const { return at_; }
  bool atEnd() const { return at_ >= size_; }
  /// Whether a dictionary or an array ran into the end of the bytes.
  bool cut() const { return cut_; }
  void skip(qsizetype bytes) { at_ = std::min(at_ + bytes, size_); }
  void moveTo(qsizetype at) { at_ = std::min(at, size_); }

  void skipSpace() {
    while (at_ < size_) {
      if (data_[at_] == '%') {
        while (at_ < size_ && data_[at_] != '\n' && data_[at_] != '\r')
          ++at_;
      } else if (isWhite(data_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }

  /// A run of regular characters (a number or a keyword), possibly empty.
  QByteArray word() {
    const qsizetype start = at_;
    while (at_ < size_ && isRegular(data_[at_]))
      ++at_;
    return QByteArray(data_ + start, at_ - start);
  }

  /// A name after its slash, #xx escapes undone.
  QByteArray name() {
    QByteArray name;
    while (at_ < size_ && isRegular(data_[at_])) {
      if (data_[at_] == '#' && at_ + 2 < size_ && std::isxdigit(uchar(data_[at_ + 1])) &&
          std::isxdigit(uchar(data_[at_ + 2]))) {
        name += char(QByteArray(data_ + at_ + 1, 2).toInt(nullptr, 16));
        at_ += 3;
      } else {
        name += data_[at_++];
      }
    }
    return name;
  }

  /// Skips a literal string, its opening parenthesis already read.
  void skipString() {
    int depth = 1;
    while (at_ < size_ && depth > 0) {
      const char c = data_[at_++];
      if (c == '\\')
        ++at_;
      else if (c == '(')
        ++depth;
      else if (c == ')')
        --depth;
    }
  }

  /// Skips a hexadecimal string, its opening angle bracket already read.
  void skipHexString() {
    while (at_ < size_ && data_[at_] != '>')
      ++at_;
    ++at_;
  }

  bool startsWith(const char* text) const {
    const qsizetype length = qsizetype(std::strlen(text));
    return at_ + length <= size_ && std::memcmp(data_ + at_, text, size_t(length)) == 0;
  }

  Value value(int depth = 0) {
    Value v;
    skipSpace();
    if (atEnd())
      return v;
    const char c = data_[at_];
    if (c == '/') {
      ++at_;
      v.kind = Value::Kind::name;
      v.text = name();
      return v;
    }
    if (startsWith("<<")) {
      at_ += 2;
      v.kind = Value::Kind::dictionary;
      while (true) {
        skipSpace();
        if (atEnd()) {
          cut_ = true;
          return v;
        }
        if (startsWith(">>")) {
          at_ += 2;
          return v;
        }
        if (data_[at_] != '/') {
          // Not a key: a damaged dictionary ends here.
          return v;
        }
        ++at_;
        QByteArray key = name();
        Value element = depth < deepestValue ? value(depth + 1) : Value();
        v.keys.push_back(std::move(key));
        v.elements.push_back(std::move(element));
      }
    }
    if (c == '[') {
      ++at_;
      v.kind = Value::Kind::array;
      while (true) {
        skipSpace();
        if (atEnd()) {
          cut_ = true;
          return v;
        }
        if (data_[at_] == ']') {
          ++at_;
          return v;
        }
        const qsizetype before = at_;
        Value element = depth < deepestValue ? value(depth + 1) : Value();
        if (at_ == before)
          ++at_;
        v.elements.push_back(std::move(element));
      }
    }
    v.kind = Value::Kind::other;
    if (c == '(') {
      ++at_;
      skipString();
      return v;
    }
    if (c == '<') {
      ++at_;
      skipHexString();
      return v;
    }
    if (!isRegular(c)) {
      ++at_;
      return v;
    }
    v.text = word();
    bool isNumber = false;
    v.number = v.text.toDouble(&isNumber);
    if (!isNumber)
      return v;
    v.kind = Value::Kind::number;
    // An integer followed by another and R is a reference.
    bool isInteger = false;
    const int number = v.text.toInt(&isInteger);
    if (!isInteger || number < 0)
      return v;
    const qsizetype after = at_;
    skipSpace();
    bool isGeneration = false;
    word().toInt(&isGeneration);
    skipSpace();
    if (isGeneration && startsWith("R") && (at_ + 1 >= size_ || !isRegular(data_[at_ + 1]))) {
      ++at_;
      v.kind = Value::Kind::reference;
      v.reference = number;
      return v;
    }
    at_ = after;
    return v;
  }

private:
  const char* data_;
  qsizetype size_;
  qsizetype at_;
  bool cut_ = false;
};

/// One definition of an indirect object: a value and, for a stream, where
/// its data lies in the file.
struct Definition {
  int number = 0;
  Value value;
  bool isStream = false;
  qsizetype dataStart = 0;
  qsizetype dataSize = 0;
};

/// What a content stream draws by name: how many times it names each
/// XObject or pattern, and how many more `Do` operators may hide in what
/// could not be read.
struct Drawing {
  QHash<QByteArray, std::int64_t> named;
  std::int64_t unknown = 0;
};

/// Counts the operators of content-stream bytes that draw something by
/// name (`/F Do` an XObject, `/P scn` a pattern), skipping strings, comments
/// and inline images.
Drawing drawingOf(const QByteArray& content) {
  Drawing drawing;
  Reader reader(content.constData(), content.size());
  QByteArray lastName;
  bool lastWasName = false;
  while (true) {
    reader.skipSpace();
    if (reader.atEnd())
      break;
    const char c = content[reader.at()];
    const bool wasName = lastWasName;
    lastWasName = false;
    if (c == '/') {
      reader.skip(1);
      lastName = reader.name();
      lastWasName = true;
      continue;
    }
    if (!isRegular(c)) {
      reader.skip(1);
      if (c == '(')
        reader.skipString();
      else if (c == '<' && !reader.startsWith("<"))
        reader.skipHexString();
      else if (c == '<')
        reader.skip(1);
      continue;
    }
    const QByteArray word = reader.word();
    if (wasName && (word == "Do" || word == "scn" || word == "SCN")) {
      ++drawing.named[lastName];
    } else if (word == "ID") {
      // Inline image data runs to an EI between white space.
      qsizetype at = reader.at() + 1;
      while (at + 2 <= content.size() &&
             !(content[at] == 'E' && content[at + 1] == 'I' && isWhite(content[at - 1]) &&
               (at + 2 == content.size() || isWhite(content[at + 2]))))
        ++at;
      reader.moveTo(at + 2);
    }
  }
  return drawing;
}

/// Saturating arithmetic up to a ceiling.
class Tally {
public:
  explicit Tally(std::int64_t ceiling) : ceiling_(ceiling) {}
  std::int64_t ceiling() const { return ceiling_; }
  std::int64_t sum(std::int64_t a, std::int64_t b) const { return std::min(a + b, ceiling_); }
  std::int64_t product(std::int64_t a, std::int64_t b) const {
    if (a == 0 || b == 0)
      return 0;
    return a > ceiling_ / b ? ceiling_ : std::min(a * b, ceiling_);
  }

private:
  std::int64_t ceiling_;
};

/// The objects of one file and the count of what they draw.
class FanOut {
public:
  FanOut(const QByteArray& file, std::int64_t ceiling) : file_(file), tally_(ceiling) {}

  std::int64_t drawings() {
    findObjects();
    encrypted_ = isEncrypted();
    unpackObjectStreams();
    if (overBudget_ || damaged_)
      return tally_.ceiling();
    classify();

    std::int64_t total = 0;
    for (int page : pages_)
      total = tally_.sum(total, pageDrawings(page));
    // Forms no page names (annotations' appearances, or forms whose page
    // could not be found), the costliest of them once.
    std::int64_t alone = 0;
    const QSet<int> named = reached_;
    for (int form : forms_) {
      const bool ownResources = definitions_[size_t(form)].value.find("Resources") != nullptr;
      if (!named.contains(form) && (ownResources || structureHidden_))
        alone = std::max(alone, formDrawings(form, unknownScope, 0));
    }
    // Streams that may be pages' contents whose pages could not be found.
    if (structureHidden_)
      for (int stream : bareStreams_)
        if (!pageContents_.contains(stream))
          alone = std::max(alone, contentDrawings(drawingOfStream(stream), unknownScope, 0));
    total = tally_.sum(total, alone);
    return overBudget_ || tooTangled_ ? tally_.ceiling() : total;
  }

private:
  /// What the names of a content stream's resources stand for; scope 0 is
  /// unknown (every form may be named), scope 1 names nothing.
  struct Scope {
    QHash<QByteArray, std::vector<int>> targets;
  };
  static constexpr int unknownScope = 0;
  static constexpr int emptyScope = 1;
  /// A form without resources of its own: it takes its caller's.
  static constexpr int inheritsScope = -1;

  /// Finds every `N G obj` header in the file, stream data included (a
  /// cross-reference table may point anywhere), and reads the object after
  /// it up to the next header: the work stays linear in the file's bytes.
  void findObjects() {
    const char* data = file_.constData();
    const qsizetype size = file_.size();
    struct Header {
      qsizetype start;
      qsizetype end;
      int number;
    };
    std::vector<Header> headers;
    for (qsizetype at = file_.indexOf("obj"); at >= 0; at = file_.indexOf("obj", at + 3)) {
      if ((at + 3 < size && isRegular(data[at + 3])) || at == 0 || !isWhite(data[at - 1]))
        continue;
      // Backwards: white space, a generation, white space, a number.
      const auto digitsBefore = [&](qsizetype end) {
        qsizetype start = end;
        while (start > 0 && std::isdigit(uchar(data[start - 1])))
          --start;
        return start;
      };
      const auto spaceBefore = [&](qsizetype end) {
        while (end > 0 && isWhite(data[end - 1]))
          --end;
        return end;
      };
      qsizetype p = spaceBefore(at);
      const qsizetype generationStart = digitsBefore(p);
      if (generationStart == p || generationStart == 0 || !isWhite(data[generationStart - 1]))
        continue;
      p = spaceBefore(generationStart);
      const qsizetype numberStart = digitsBefore(p);
      if (numberStart == p || (numberStart > 0 && isRegular(data[numberStart - 1])))
        continue;
      bool isNumber = false;
      const int number = QByteArray(data + numberStart, p - numberStart).toInt(&isNumber);
      if (isNumber)
        headers.push_back({numberStart, at + 3, number});
    }
    for (qsizetype at = file_.indexOf("endstream"); at >= 0;
         at = file_.indexOf("endstream", at + 9))
      streamEnds_.push_back(at);

    for (size_t i = 0; i < headers.size(); ++i) {
      const qsizetype limit = i + 1 < headers.size() ? headers[i + 1].start : size;
      Reader reader(data, limit, headers[i].end);
      Definition definition;
      definition.number = headers[i].number;
      definition.value = reader.value();
      // Another header inside a dictionary: no writer puts one there, and
      // what the dictionary holds cannot be told.
      if (reader.cut() && definition.value.kind == Value::Kind::dictionary)
        damaged_ = true;
      reader.skipSpace();
      if (definition.value.kind == Value::Kind::dictionary && reader.startsWith("stream")) {
        qsizetype start = reader.at() + 6;
        if (start < size && data[start] == '\r')
          ++start;
        if (start < size && data[start] == '\n')
          ++start;
        definition.isStream = true;
        definition.dataStart = start;
      }
      byNumber_[definition.number].push_back(int(definitions_.size()));
      definitions_.push_back(std::move(definition));
    }
    // A /Length may name an object defined further on.
    for (Definition& definition : definitions_) {
      if (!definition.isStream)
        continue;
      definition.dataSize = streamSize(definition.value, definition.dataStart);
      streamRanges_.push_back({definition.dataStart, definition.dataSize});
    }
  }

  /// The bytes of a stream's data from `start`: its /Length (the longest,
  /// when it names an object defined more than once) when that ends at
  /// `endstream`, else up to the next `endstream`.
  qsizetype streamSize(const Value& dictionary, qsizetype start) const {
    qsizetype longest = -1;
    for (const Value* length : definitionsOf(dictionary.find("Length"))) {
      if (length->kind != Value::Kind::number || length->number < 0 ||
          length->number > double(file_.size() - start))
        continue;
      Reader after(file_.constData(), file_.size(), start + qsizetype(length->number));
      after.skipSpace();
      if (after.startsWith("endstream"))
        longest = std::max(longest, qsizetype(length->number));
    }
    if (longest >= 0)
      return longest;
    const auto end = std::lower_bound(streamEnds_.begin(), streamEnds_.end(), start);
    return (end == streamEnds_.end() ? file_.size() : *end) - start;
  }

  /// The objects packed into object streams, as further definitions.
  void unpackObjectStreams() {
    const size_t count = definitions_.size();
    for (size_t i = 0; i < count; ++i) {
      const Definition& stream = definitions_[i];
      if (!stream.isStream || !isType(stream.value, "ObjStm"))
        continue;
      const std::optional<QByteArray> packed = decodedStream(int(i));
      const Value* first = stream.value.find("First");
      const Value* objects = stream.value.find("N");
      if (!packed || !first || !objects || first->kind != Value::Kind::number ||
          objects->kind != Value::Kind::number) {
        structureHidden_ = true;
        continue;
      }
      const double objectCount = objects->number;
      const qsizetype firstAt = qsizetype(std::clamp(first->number, 0.0, double(packed->size())));
      // Object numbers and offsets, then each object read up to the next.
      std::vector<std::pair<qsizetype, int>> starts;
      Reader header(packed->constData(), firstAt);
      for (double n = 0; n < objectCount && !header.atEnd(); ++n) {
        bool isNumber = false, isOffset = false;
        header.skipSpace();
        const int number = header.word().toInt(&isNumber);
        header.skipSpace();
        const qsizetype offset = header.word().toLongLong(&isOffset);
        if (!isNumber || !isOffset || offset < 0 || offset > packed->size() - firstAt)
          break;
        starts.push_back({firstAt + offset, number});
      }
      std::vector<qsizetype> ends;
      for (const auto& start : starts)
        ends.push_back(start.first);
      std::sort(ends.begin(), ends.end());
      for (const auto& [start, number] : starts) {
        const auto next = std::upper_bound(ends.begin(), ends.end(), start);
        Reader reader(packed->constData(), next == ends.end() ? packed->size() : *next, start);
        Definition definition;
        definition.number = number;
        definition.value = reader.value();
        if (reader.cut() && definition.value.kind == Value::Kind::dictionary)
          damaged_ = true;
        byNumber_[number].push_back(int(definitions_.size()));
        definitions_.push_back(std::move(definition));
      }
    }
  }

  /// Whether a trailer or cross-reference stream names an encryption
  /// dictionary: then no stream can be read here.
  bool isEncrypted() const {
    qsizetype from = 0;
    while (true) {
      const qsizetype at = file_.indexOf("/Encrypt", from);
      if (at < 0)
        return false;
      from = at + 8;
      const bool inStream = std::any_of(streamRanges_.begin(), streamRanges_.end(), [&](auto r) {
        return at >= r.first && at < r.first + r.second;
      });
      if (!inStream && (at + 8 >= file_.size() || !isRegular(file_[at + 8])))
        return true;
    }
  }

  static bool isType(const Value& dictionary, const char* type) {
    const Value* value = dictionary.find("Type");
    return value && value->isName(type);
  }

  /// The last definition of object `number`, or null.
  const Definition* lastDefinition(int number) const {
    const auto found = byNumber_.constFind(number);
    if (found == byNumber_.cend() || found->empty())
      return nullptr;
    return &definitions_[size_t(found->back())];
  }

  /// `value`, or the value a reference names; null when the object named
  /// is not found.
  const Value* resolved(const Value* value) const {
    for (int hops = 0; value && value->kind == Value::Kind::reference && hops < 8; ++hops) {
      const Definition* definition = lastDefinition(value->reference);
      value = definition ? &definition->value : nullptr;
    }
    return value && value->kind == Value::Kind::reference ? nullptr : value;
  }

  /// Sorts the definitions into forms, pages and streams that may be
  /// pages' contents.
  void classify() {
    for (size_t i = 0; i < definitions_.size(); ++i) {
      const Definition& definition = definitions_[i];
      const Value& dictionary = definition.value;
      if (dictionary.kind != Value::Kind::dictionary)
        continue;
      if (definition.isStream) {
        if (isForm(int(i)))
          forms_.push_back(int(i));
        else if (isBare(dictionary))
          bareStreams_.push_back(int(i));
      } else if (isType(dictionary, "Page")) {
        pages_.push_back(int(i));
      }
    }
  }

  /// A form XObject, or an appearance that is drawn as one, or a tiling
  /// pattern's cell.
  bool isForm(int index) const {
    const Definition& definition = definitions_[size_t(index)];
    if (!definition.isStream)
      return false;
    const Value& dictionary = definition.value;
    const Value* subtype = dictionary.find("Subtype");
    if (subtype && subtype->isName("Form"))
      return true;
    const Value* patternType = dictionary.find("PatternType");
    if (patternType && patternType->kind == Value::Kind::number && patternType->number == 1)
      return true;
    return dictionary.find("BBox") && !(subtype && subtype->isName("Image"));
  }

  /// A stream whose dictionary says nothing but how it is stored: what a
  /// page's content looks like.
  static bool isBare(const Value& dictionary) {
    return std::all_of(dictionary.keys.begin(), dictionary.keys.end(), [](const QByteArray& key) {
      return key == "Length" || key == "Filter" || key == "DecodeParms";
    });
  }

  /// The stream's data as its Flate filter (or none) gives it, or nothing
  /// when it cannot be read here.
  std::optional<QByteArray> decodedStream(int index) {
    const Definition& definition = definitions_[size_t(index)];
    if (encrypted_)
      return std::nullopt;
    const QByteArray raw = file_.mid(definition.dataStart, definition.dataSize);
    const Value* filter = resolved(definition.value.find("Filter"));
    if (filter && filter->kind == Value::Kind::array && filter->elements.size() == 1)
      filter = &filter->elements[0];
    if (!filter || (filter->kind == Value::Kind::array && filter->elements.empty()))
      return raw;
    if (!filter->isName("FlateDecode") && !filter->isName("Fl"))
      return std::nullopt;
    const Value* parameters = resolved(definition.value.find("DecodeParms"));
    if (parameters && parameters->kind == Value::Kind::array && parameters->elements.size() == 1)
      parameters = resolved(&parameters->elements[0]);
    if (parameters && parameters->kind == Value::Kind::dictionary) {
      const Value* predictor = parameters->find("Predictor");
      if (predictor && predictor->kind == Value::Kind::number && predictor->number > 1)
        return std::nullopt;
    }
    return inflated(raw);
  }

  /// `raw` inflated, as far as it inflates, within what is left of the
  /// budget; nothing when not a byte comes of it.
  std::optional<QByteArray> inflated(const QByteArray& raw) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
      return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    stream.avail_in = uInt(raw.size());
    QByteArray out;
    char chunk[16384];
    int result = Z_OK;
    while (result == Z_OK) {
      stream.next_out = reinterpret_cast<Bytef*>(chunk);
      stream.avail_out = sizeof chunk;
      result = inflate(&stream, Z_NO_FLUSH);
      const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
      if (produced > inflateBudget - inflated_) {
        overBudget_ = true;
        break;
      }
      inflated_ += produced;
      out.append(chunk, produced);
      if (produced == 0 && result == Z_OK && stream.avail_in == 0)
        break;
    }
    inflateEnd(&stream);
    if (overBudget_ || (out.isEmpty() && result != Z_STREAM_END))
      return std::nullopt;
    return out;
  }

  /// What a stream's content draws; a stream that cannot be read may hold a
  /// `Do` every few bytes.
  Drawing drawingOfStream(int index) {
    const auto cached = drawings_.constFind(index);
    if (cached != drawings_.cend())
      return *cached;
    const std::optional<QByteArray> content = decodedStream(index);
    Drawing drawing;
    if (content)
      drawing = drawingOf(*content);
    else
      drawing.unknown = definitions_[size_t(index)].dataSize / bytesPerDo;
    drawings_.insert(index, drawing);
    return drawing;
  }

  /// Every value `value` stands for: itself, or each definition of the
  /// object it names (a file may define an object more than once, and the
  /// one a reader takes depends on its cross-reference table).
  std::vector<const Value*> definitionsOf(const Value* value) const {
    if (!value)
      return {};
    if (value->kind != Value::Kind::reference)
      return {value};
    std::vector<const Value*> values;
    for (int index : byNumber_.value(value->reference))
      if (definitions_[size_t(index)].value.kind != Value::Kind::reference)
        values.push_back(&definitions_[size_t(index)].value);
    return values;
  }

  /// The scope a /Resources value gives, its names standing for what every
  /// definition of its dictionaries names; `inherited` when there is none.
  int scopeOf(const Value* resourcesEntry, int inherited) {
    if (!resourcesEntry)
      return inherited;
    // Pages and forms that share a resource dictionary share its scope.
    if (resourcesEntry->kind == Value::Kind::reference) {
      const auto shared = scopesByReference_.constFind(resourcesEntry->reference);
      if (shared != scopesByReference_.cend())
        return *shared;
      const int scope = scopeOfValue(resourcesEntry);
      scopesByReference_.insert(resourcesEntry->reference, scope);
      return scope;
    }
    return scopeOfValue(resourcesEntry);
  }

  /// scopeOf, made afresh.
  int scopeOfValue(const Value* resourcesEntry) {
    const std::vector<const Value*> resources = definitionsOf(resourcesEntry);
    if (resources.empty())
      return structureHidden_ ? unknownScope : emptyScope;
    Scope scope;
    for (const Value* dictionary : resources) {
      if (dictionary->kind != Value::Kind::dictionary)
        continue;
      // Tiling patterns' cells are drawn by name too (`/P scn`); a name in
      // both dictionaries stands for the costliest.
      for (const char* kind : {"XObject", "Pattern"}) {
        const Value* entry = dictionary->find(kind);
        const std::vector<const Value*> names = definitionsOf(entry);
        if (entry && names.empty() && structureHidden_)
          return unknownScope;
        for (const Value* named : names) {
          for (size_t i = 0; i < named->keys.size(); ++i) {
            if (named->elements[i].kind != Value::Kind::reference)
              continue;
            std::vector<int>& targets = scope.targets[named->keys[i]];
            const std::vector<int> more = byNumber_.value(named->elements[i].reference);
            targets.insert(targets.end(), more.begin(), more.end());
          }
        }
      }
    }
    scopes_.push_back(std::move(scope));
    return int(scopes_.size() - 1);
  }

  /// The scope of a page: its own resources or the nearest parent's.
  int pageScope(const Value& page) {
    const Value* node = &page;
    for (int up = 0; node && node->kind == Value::Kind::dictionary && up < 64; ++up) {
      if (const Value* resources = node->find("Resources"))
        return scopeOf(resources, emptyScope);
      node = resolved(node->find("Parent"));
    }
    return structureHidden_ ? unknownScope : emptyScope;
  }

  std::int64_t pageDrawings(int index) {
    const Value& page = definitions_[size_t(index)].value;
    const int scope = pageScope(page);
    const Value* contents = page.find("Contents");
    if (!contents)
      return 0;
    const Value* list = resolved(contents);
    std::vector<const Value*> references;
    if (contents->kind == Value::Kind::reference && !(list && list->kind == Value::Kind::array))
      references.push_back(contents);
    else if (list && list->kind == Value::Kind::array)
      for (const Value& element : list->elements)
        references.push_back(&element);
    std::int64_t total = 0;
    for (const Value* reference : references) {
      if (reference->kind != Value::Kind::reference)
        continue;
      // Every definition of the number, in case the one read is not the last.
      std::int64_t costliest = 0;
      for (int stream : byNumber_.value(reference->reference)) {
        if (!definitions_[size_t(stream)].isStream)
          continue;
        pageContents_.insert(stream);
        costliest = std::max(costliest, contentDrawings(drawingOfStream(stream), scope, 0));
      }
      total = tally_.sum(total, costliest);
    }
    return total;
  }

  /// What a content stream drawn with the names of `scope` draws.
  std::int64_t contentDrawings(const Drawing& drawing, int scope, int depth) {
    std::int64_t total = 0;
    for (auto named = drawing.named.cbegin(); named != drawing.named.cend(); ++named) {
      const std::int64_t each = tally_.sum(1, namedDrawings(scope, named.key(), depth));
      total = tally_.sum(total, tally_.product(named.value(), each));
      if (total >= tally_.ceiling())
        return total;
    }
    if (drawing.unknown > 0)
      total = tally_.sum(total,
                         tally_.product(drawing.unknown, tally_.sum(1, costliestIn(scope, depth))));
    return total;
  }

  /// What the XObject `name` of `scope` draws besides itself.
  std::int64_t namedDrawings(int scope, const QByteArray& name, int depth) {
    if (scope == unknownScope)
      return costliestIn(scope, depth);
    std::int64_t costliest = 0;
    for (int target : scopes_[size_t(scope)].targets.value(name))
      if (isForm(target))
        costliest = std::max(costliest, formDrawings(target, scope, depth));
    return costliest;
  }

  /// The most any form `scope` names may draw: any form at all when the
  /// scope is unknown.
  std::int64_t costliestIn(int scope, int depth) {
    if (scope != unknownScope) {
      const auto known = costliestByScope_.constFind(scope);
      if (known != costliestByScope_.cend())
        return *known;
    }
    std::int64_t costliest = 0;
    const auto weigh = [&](int target) {
      if (++steps_ > stepLimit)
        tooTangled_ = true;
      if (!tooTangled_ && isForm(target))
        costliest = std::max(costliest, formDrawings(target, scope, depth));
    };
    if (scope == unknownScope) {
      for (int form : forms_)
        weigh(form);
    } else {
      for (const std::vector<int>& targets : scopes_[size_t(scope)].targets)
        for (int target : targets)
          weigh(target);
    }
    if (tooTangled_)
      return tally_.ceiling();
    if (scope != unknownScope)
      costliestByScope_.insert(scope, costliest);
    return costliest;
  }

  /// What form `index` draws, named from `callerScope`: with its own
  /// resources, or its caller's when it has none.
  std::int64_t formDrawings(int index, int callerScope, int depth) {
    if (depth > deepestForms || tooTangled_)
      return tally_.ceiling();
    reached_.insert(index);
    auto own = formScopes_.find(index);
    if (own == formScopes_.end())
      own = formScopes_.insert(
          index, scopeOf(definitions_[size_t(index)].value.find("Resources"), inheritsScope));
    const int effective = *own == inheritsScope ? callerScope : *own;
    const quint64 key = (quint64(quint32(index)) << 32) | quint32(effective);
    if (effective != unknownScope) {
      const auto known = memo_.constFind(key);
      if (known != memo_.cend())
        return *known;
      // A form that draws itself draws without end.
      if (onPath_.contains(key))
        return tally_.ceiling();
    } else if (onPath_.contains(key)) {
      // Only a guess at what an unknown name stands for led here.
      return 0;
    }
    if (++steps_ > stepLimit) {
      tooTangled_ = true;
      return tally_.ceiling();
    }
    onPath_.insert(key);
    const std::int64_t result = contentDrawings(drawingOfStream(index), effective, depth + 1);
    onPath_.remove(key);
    if (effective != unknownScope)
      memo_.insert(key, result);
    return result;
  }

  const QByteArray& file_;
  Tally tally_;
  std::vector<Definition> definitions_;
  QHash<int, std::vector<int>> byNumber_;
  std::vector<std::pair<qsizetype, qsizetype>> streamRanges_;
  /// Where each `endstream` keyword starts, in order.
  std::vector<qsizetype> streamEnds_;
  std::vector<int> forms_;
  std::vector<int> pages_;
  std::vector<int> bareStreams_;
  std::vector<Scope> scopes_{Scope(), Scope()};
  QHash<int, int> formScopes_;
  QHash<int, int> scopesByReference_;
  QHash<int, std::int64_t> costliestByScope_;
  QHash<int, Drawing> drawings_;
  QHash<quint64, std::int64_t> memo_;
  QSet<quint64> onPath_;
  /// The forms weighed so far.
  QSet<int> reached_;
  /// The streams found as pages' contents.
  QSet<int> pageContents_;
  qsizetype inflated_ = 0;
  std::int64_t steps_ = 0;
  bool overBudget_ = false;
  bool tooTangled_ = false;
  bool encrypted_ = false;
  /// A dictionary runs into the next object's header.
  bool damaged_ = false;
  /// An object stream could not be read: pages and resources may lie in it.
  bool structureHidden_ = false;
};

} // namespace

std::int64_t PDFDrawingFanOut::drawingLimit(std::int64_t fileBytes) {
  return freeDrawings + std::max<std::int64_t>(fileBytes, 0);
}

std::int64_t PDFDrawingFanOut::drawings(const QByteArray& file) {
  return FanOut(file, drawingLimit(file.size()) + 1).drawings();
}

bool PDFDrawingFanOut::fansOut(const QByteArray& file) {
  return drawings(file) > drawingLimit(file.size());
}

} // namespace velmora

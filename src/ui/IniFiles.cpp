#include "ui/IniFiles.h"
#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <utility>
#include "ui/Exceptions.h"
#include "ui/Language.h"
#include "ui/StringList.h"
#include "ui/Text.h"

namespace {
struct TEntry {
  std::wstring name;  // folded
  std::string read;   // the value as it reads
  bool equals = false;
  const std::string* line = nullptr;
};

TEntry EntryOf(const std::string& line) {
  TEntry entry;
  const size_t equals = line.find('=');
  entry.equals = equals != std::string::npos;
  entry.name = FoldedName(TrimProfileBlanks(line.substr(0, equals)));
  if (entry.equals) entry.read = ProfileReadValue(line.substr(equals + 1));
  entry.line = &line;
  return entry;
}

// The first entry of each key: of each name (`&TEntry::name`, as the profile functions read a
// key), or of each value (`&TEntry::read`, as a list holds a value).
template <typename Key>
std::vector<TEntry> FirstOfEach(const std::vector<std::string>& lines, Key TEntry::*key) {
  std::vector<TEntry> entries;
  std::unordered_set<Key> seen;
  for (const std::string& line : lines) {
    TEntry entry = EntryOf(line);
    if (seen.insert(entry.*key).second) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TEntry> FirstOfEachName(const std::vector<std::string>& lines) {
  return FirstOfEach(lines, &TEntry::name);
}

// The entry of that (folded) name; null when there is none.
const TEntry* Named(const std::vector<TEntry>& entries, const std::wstring& name) {
  for (const TEntry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

// Whether the lines are a numbered list: keys of one name followed by 0, 1, 2... in order.
bool IsNumberedList(const std::vector<std::string>& lines, std::string& prefix) {
  if (lines.empty()) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t equals = lines[i].find('=');
    if (equals == std::string::npos) return false;
    const std::string number = std::to_string(i);
    const std::string name = lines[i].substr(0, equals);
    if (name.size() <= number.size() ||
        name.compare(name.size() - number.size(), number.size(), number) != 0)
      return false;
    const std::string head = name.substr(0, name.size() - number.size());
    if (head.empty() || std::isdigit(static_cast<unsigned char>(head.back()))) return false;
    if (i == 0) prefix = head;
    if (head != prefix) return false;
  }
  return true;
}

// The values of a list, each once, in order; empty ones left out.
std::vector<TEntry> ListValues(const std::vector<std::string>& lines) {
  std::vector<TEntry> values = FirstOfEach(lines, &TEntry::read);
  values.erase(std::remove_if(values.begin(), values.end(),
                              [](const TEntry& entry) { return entry.read.empty(); }),
               values.end());
  return values;
}

std::unordered_set<std::string> ValueSet(const std::vector<TEntry>& list) {
  std::unordered_set<std::string> values;
  for (const TEntry& entry : list) values.insert(entry.read);
  return values;
}

// Ours with what the other side changed since the base: its removals removed, its additions
// inserted after the nearest value that stands before them on its side.
std::vector<std::string> MergedList(const std::string& prefix, const std::vector<TEntry>& base,
                                    const std::vector<TEntry>& ours,
                                    const std::vector<TEntry>& theirs) {
  const std::unordered_set<std::string> before = ValueSet(base), now = ValueSet(theirs);
  std::vector<const TEntry*> result;
  std::unordered_set<std::string> taken;
  for (const TEntry& entry : ours) {
    if (before.count(entry.read) && !now.count(entry.read)) continue;
    if (taken.insert(entry.read).second) result.push_back(&entry);
  }
  const auto indexOf = [&](const std::string& read) {
    for (size_t i = 0; i < result.size(); ++i)
      if (result[i]->read == read) return static_cast<long>(i);
    return -1L;
  };
  for (size_t i = 0; i < theirs.size(); ++i) {
    if (before.count(theirs[i].read) || taken.count(theirs[i].read)) continue;
    size_t at = 0;
    for (size_t j = i; j-- > 0;) {
      if (!taken.count(theirs[j].read)) continue;
      at = static_cast<size_t>(indexOf(theirs[j].read)) + 1;
      break;
    }
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), &theirs[i]);
    taken.insert(theirs[i].read);
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < result.size(); ++i) {
    const std::string& line = *result[i]->line;
    lines.push_back(prefix + std::to_string(i) + line.substr(line.find('=')));
  }
  return lines;
}

// Ours, key by key, where a key that changed on the other side since the base takes its value
// from there (or goes, where it went there).
std::vector<std::string> MergedKeys(const std::vector<std::string>& base,
                                    const std::vector<std::string>& ours,
                                    const std::vector<std::string>& theirs) {
  const std::vector<TEntry> before = FirstOfEachName(base), now = FirstOfEachName(theirs);
  const auto same = [](const TEntry* a, const TEntry* b) {
    if (!a || !b) return a == b;
    return a->equals == b->equals && a->read == b->read;
  };
  std::vector<std::string> result;
  std::vector<std::wstring> names;
  for (const std::string& line : ours) {
    const TEntry entry = EntryOf(line);
    names.push_back(entry.name);
    const TEntry *was = Named(before, entry.name), *is = Named(now, entry.name);
    if (same(was, is))
      result.push_back(line);
    else if (is)
      result.push_back(*is->line);
  }
  for (const TEntry& entry : now)
    if (std::find(names.begin(), names.end(), entry.name) == names.end() &&
        !same(Named(before, entry.name), &entry))
      result.push_back(*entry.line);
  return result;
}

// The section of that name among those kept (blanks around it and letter case ignored); null when
// there is none.
template <typename Sections>
auto SectionIn(Sections& sections, const std::string& name) -> decltype(&sections.front()) {
  const std::wstring folded = FoldedName(TrimProfileBlanks(name));
  for (auto& section : sections)
    if (section.folded == folded) return &section;
  return nullptr;
}

// Keeps the lines as the section's among those kept.
template <typename Section>
void Remember(std::vector<Section>& into, const std::string& name, std::vector<std::string> lines) {
  if (Section* section = SectionIn(into, name))
    section->lines = std::move(lines);
  else
    into.push_back({FoldedName(TrimProfileBlanks(name)), name, std::move(lines)});
}
}  // namespace

TIniFile::TIniFile(const std::string& fileName)
    : fileName_(fileName), pages_(TCodePages::System()) {}

TIniFile::~TIniFile() = default;

void TIniFile::RaiseWriteError(unsigned long error) const {
  const std::string message = FormatMessageText(UiTexts().IniFileNotWritable, fileName_);
  throw EIniFileException(message, error,
                          error ? message + " (" + SystemErrorText(error) + ")" : message);
}

void TIniFile::CheckReadable() const {
  if (!readError_) return;
  const std::string message = FormatMessageText(
      FormatMessageText(UiTexts().IniFileNotReadable, fileName_), SystemErrorText(readError_));
  throw EIniFileException(message, readError_, message);
}

bool TIniFile::TakeLostBytes() { return std::exchange(lostBytes_, false); }

void TIniFile::ReadDocument() {
  // The stamp before the bytes: a write in between shows as a change, never as none.
  stamp_ = TDurableFile::Stamp(fileName_);
  std::string bytes;
  readError_ = TDurableFile::Read(fileName_, bytes);
  if (readError_ == ERROR_FILE_NOT_FOUND) readError_ = ERROR_SUCCESS;
  document_ =
      readError_ ? std::make_unique<TIniDocument>() : std::make_unique<TIniDocument>(bytes, pages_);
}

TIniDocument& TIniFile::Document() {
  if (!updates_ || !document_) ReadDocument();
  return *document_;
}

TIniDocument& TIniFile::DocumentFor(const std::string& section) {
  TIniDocument& document = Document();
  if (!SectionIn(written_, section)) Remember(bases_, section, document.Entries(section, true));
  return document;
}

std::vector<std::string> TIniFile::Merged(const std::string& section,
                                          const std::vector<std::string>& ours) const {
  const TSection* base = SectionIn(bases_, section);
  if (!base) return ours;
  const std::vector<std::string> theirs = document_->Entries(section, true);
  if (theirs == base->lines) return ours;
  std::string prefix;
  if (IsNumberedList(ours, prefix) || IsNumberedList(base->lines, prefix) ||
      (ours.empty() && IsNumberedList(theirs, prefix)))
    return MergedList(prefix, ListValues(base->lines), ListValues(ours), ListValues(theirs));
  return MergedKeys(base->lines, ours, theirs);
}

void TIniFile::Changed() {
  dirty_ = true;
  if (!updates_) Save();
}

void TIniFile::Save() {
  dirty_ = false;
  std::vector<TSection> written = std::move(written_);
  written_.clear();
  // What could not be read is never written over.
  CheckReadable();
  const TIniDocument::TBytes out = document_->Bytes(pages_);
  if (!document_->Changed() || out.bytes == document_->Original()) {
    // Nothing to replace; a file that cannot be written is still reported.
    if (const unsigned long error = TDurableFile::CheckWritable(fileName_)) RaiseWriteError(error);
  } else {
    if (const unsigned long error = TDurableFile::Write(fileName_, out.bytes, retryMs_))
      RaiseWriteError(error);
    lostBytes_ = lostBytes_ || out.lossy;
    stamp_ = TDurableFile::Stamp(fileName_);
    document_->Saved(out, pages_);
  }
  for (TSection& section : written)
    Remember(bases_, section.name, document_->Entries(section.name, true));
}

void TIniFile::BeginUpdate() {
  if (updates_++ == 0) {
    dirty_ = false;
    written_.clear();
    pending_.clear();
    ReadDocument();
  }
}

void TIniFile::CancelUpdate() {
  updates_ = 0;
  dirty_ = false;
  written_.clear();
  pending_.clear();
  document_.reset();
}

void TIniFile::EndUpdate() {
  if (updates_ == 0 || --updates_ > 0) return;
  std::vector<TSection> pending = std::move(pending_);
  pending_.clear();
  for (const TSection& section : pending)
    document_->SetEntries(section.name, Merged(section.name, section.lines));
  if (dirty_) Save();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  if (updates_) {
    if (const TSection* pending = SectionIn(pending_, section)) {
      const std::vector<TEntry> entries = FirstOfEachName(pending->lines);
      const TEntry* entry = Named(entries, FoldedName(TrimProfileBlanks(key)));
      return entry && entry->equals ? entry->read : defaultValue;
    }
  }
  std::string value;
  return DocumentFor(section).Find(section, key, value) ? value : defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  if (updates_) {
    if (TSection* pending = SectionIn(pending_, section)) {
      const std::wstring wanted = FoldedName(TrimProfileBlanks(key));
      const std::string line = key + "=" + value;
      auto& lines = pending->lines;
      const auto same = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return EntryOf(l).name == wanted;
      });
      if (same != lines.end())
        *same = line;
      else
        lines.push_back(line);
      Changed();
      return;
    }
  }
  TIniDocument& document = Document();
  // A key that changed outside since this program saw it keeps the outside value.
  bool changedOutside = false;
  if (const TSection* base = SectionIn(bases_, section)) {
    const std::vector<TEntry> before = FirstOfEachName(base->lines);
    const TEntry* was = Named(before, FoldedName(TrimProfileBlanks(key)));
    std::string now;
    const bool found = document.Find(section, key, now);
    changedOutside = found != (was && was->equals) || (found && now != was->read);
  }
  if (!changedOutside) document.SetValue(section, key, value);
  Remember(written_, section, {});
  Changed();
}

void TIniFile::EraseSection(const std::string& section) {
  if (updates_) {
    Remember(pending_, section, {});
  } else {
    Document().SetEntries(section, {});
  }
  Remember(written_, section, {});
  // A file that cannot be written is reported even when there was nothing to erase.
  Changed();
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) {
  keys.Clear();
  if (updates_) {
    if (const TSection* pending = SectionIn(pending_, section)) {
      for (const TEntry& entry : FirstOfEachName(pending->lines))
        if (entry.equals) keys.Add(TrimProfileBlanks(entry.line->substr(0, entry.line->find('='))));
      return;
    }
  }
  for (const std::string& key : DocumentFor(section).Keys(section)) keys.Add(key);
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) {
  lines.Clear();
  for (const std::string& line : DocumentFor(section).Entries(section)) lines.Add(line);
}

void TIniFile::WriteSectionValues(const std::string& section, const TStringList& lines,
                                  TStringList* merged) {
  std::vector<std::string> ours;
  for (int i = 0; i < lines.Count(); ++i) ours.push_back(lines.Strings(i));
  TIniDocument& document = Document();
  if (updates_) {
    const std::wstring folded = FoldedName(TrimProfileBlanks(section));
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const TSection& s) { return s.folded == folded; }),
                   pending_.end());
  }
  const std::vector<std::string> result = Merged(section, ours);
  document.SetEntries(section, result);
  if (merged) {
    merged->Clear();
    for (const std::string& line : result) merged->Add(line);
  }
  Remember(written_, section, {});
  Changed();
}

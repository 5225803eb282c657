// The settings file: Windows profile-file text ("[section]" lines, then "key=value" lines), read and
// written the way the Windows profile functions do, so that a file carried over from there reads the
// same. Section and key names match without regard to letter case; the first occurrence of a key
// wins; lines that are neither sections nor keys (comments, blank lines, junk) survive a rewrite.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file's text as lines, with the typed reads and writes. No file access: CIniFile loads and
// saves it, and batches of writes edit one of these before a single save.
class IniDocument {
 public:
  IniDocument() = default;
  // Accepts LF or CR LF line ends and a leading UTF-8 byte-order mark.
  static IniDocument Parse(std::string_view text);
  // LF line ends, no byte-order mark.
  std::string Text() const;

  // The trimmed value; nullopt when the section or the key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Leading decimal digits with an optional sign ("12ab" is 12, "ab" is 0); a missing or empty
  // value gives the fallback.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;
  // Two hex digits per byte and a sum byte; false, with buffer untouched, when the value is
  // missing, has another length, holds a non-hex digit or a wrong sum.
  bool GetStruct(std::string_view section, std::string_view key, void *buffer, std::size_t size) const;

  // Writes replace the first occurrence in place, or append the key after the last key of the
  // section, or append the section at the end. False, with nothing changed, for a name or value
  // that the format cannot hold (a line break, a section name with "]", a key with "=").
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool WriteStruct(std::string_view section, std::string_view key, const void *buffer, std::size_t size);
  // Replaces the whole content of the section (every occurrence) with lines, normally "key=value".
  bool WriteSection(std::string_view section, const std::vector<std::string> &lines);
  void DeleteSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  bool operator==(const IniDocument &) const = default;

 private:
  struct Range {
    std::size_t header;  // index of the "[name]" line
    std::size_t end;     // one past the section's last line
  };
  std::vector<Range> Sections(std::string_view section) const;
  std::optional<std::size_t> FindKeyLine(std::string_view section, std::string_view key) const;

  std::vector<std::string> lines_;
};

// The settings file on disk. Each operation reads the file afresh and each write rewrites it whole,
// by way of a temporary file renamed over the old one, so that an interrupted save leaves the old
// file intact. A missing file reads as empty. Safe to use from several threads.
class CIniFile {
 public:
  explicit CIniFile(std::filesystem::path path);
  virtual ~CIniFile() = default;
  CIniFile(const CIniFile &) = delete;
  CIniFile &operator=(const CIniFile &) = delete;

  const std::filesystem::path &Path() const { return path_; }

  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
  int GetInt(std::string_view section, std::string_view key, int fallback) const;
  bool GetStruct(std::string_view section, std::string_view key, void *buffer, std::size_t size) const;

  // False when the value cannot be stored or the file cannot be written; the file is then unchanged.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool WriteStruct(std::string_view section, std::string_view key, const void *buffer, std::size_t size);
  bool WriteSection(std::string_view section, const std::vector<std::string> &lines);
  bool DeleteSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  // The whole file at once, for a series of reads.
  IniDocument Read() const;
  // A series of writes with one rewrite: edit changes the document, which is then saved when it
  // differs from the file. True when edit returned true and the save succeeded.
  bool Update(const std::function<bool(IniDocument &)> &edit);

 protected:
  // Called with the temporary file written and flushed, just before it replaces the file; false
  // abandons the save. Tests override it to interrupt a save.
  virtual bool BeforeReplace(const std::filesystem::path &temporary);

 private:
  enum class LoadResult { kRead, kMissing, kUnreadable };
  LoadResult Load(IniDocument &document) const;
  bool Save(const IniDocument &document);

  mutable std::mutex mutex_;  // the automatic mode and the SWV viewer use the file beside the window
  std::filesystem::path path_;
};

// The file facility: sequential text files on numbered channels.
//
// Output goes to a temporary file beside the target, which replaces the
// target only when it is closed whole, so a failed or interrupted write never
// destroys an existing file of that name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kolvex {

enum class FileMode { Input, Output };

// One item of a record: a text (written in double quotes) or a number.
using RecordItem = std::variant<std::string, std::int32_t>;

class FileChannels {
 public:
  FileChannels();
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Errors: 55 channel already open or output of a file open elsewhere;
  // 53 input of a missing file, folder or bad name; 75 access denied;
  // 76 output into a missing folder; 61 disk full.
  void open(std::string_view name, int channel, FileMode mode);

  // Items in order, a comma after each but the last, then CR LF.
  void writeRecord(int channel, const std::vector<RecordItem>& items);
  // The same for records of numbers only, without building the items:
  // `perRecord` numbers to a record (the last may hold fewer), or all of
  // them in one record when it is 0.
  void writeNumbers(int channel, std::span<const std::int32_t> numbers, std::size_t perRecord = 0);

  // Reads the next item. Blanks (spaces; a tab is part of an item) before it
  // are skipped, line ends are not: at a line end the item is empty and reads
  // as "" or 0. A quoted text ends at its closing quote; an unquoted text at a
  // comma or line end, less trailing blanks; a number at a blank, comma or
  // line end. Then blanks and one comma or one line end (CR LF, or a CR or
  // LF alone) are consumed. No item left (only blanks and line ends up to the
  // end of the file): error 62.
  std::string readText(int channel);
  std::int32_t readInteger(int channel);
  // readInteger for each element of `out` in turn.
  void readIntegers(int channel, std::span<std::int32_t> out);
  float readSingle(int channel);

  // Closing a channel that is not open does nothing. An output channel's
  // text, gathered in memory, is written out in one piece and the file
  // renamed over its target; if writing failed, the temporary file is
  // removed and the target left as it was.
  void close(int channel);
  void closeAll();
  // Drops every channel; output channels are discarded, never committed.
  void abandonAll();

  bool isOpen(int channel) const;

  // The folder where a relative name typed into the program is taken, as the
  // disk spells it; "" (at first): the process's working folder. Only typed
  // names go there: open() takes every name as it is given.
  void setBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }
  const std::string& baseFolder() const { return baseFolder_; }
  // The file a name typed into the program (code page 437 characters)
  // stands for: the name in UTF-8, as file managers and the rest of the
  // system spell it, in the base folder when it is relative.
  std::string typedName(std::string_view typed) const;
  // The same for a file to be read, except that when no file has that name
  // but one has the typed bytes as they stand (as files were once named),
  // that one is read.
  std::string typedNameToRead(std::string_view typed) const;

  // While set, opening `name` for input reads `bytes` instead of a file of
  // that name (the bytes must outlive the setting); every other name reads
  // the disk as usual. Lets the readers be driven from memory.
  void setMemoryInput(std::string name, std::string_view bytes);
  void clearMemoryInput();

  struct Channel;

 private:
  friend struct PlainFileRoutines;  // the plain twins of the fast routines

  // The open channel `channel` in `mode`; error 52 (from `where`) otherwise.
  Channel& channelFor(int channel, FileMode mode, const char* where);

  std::string baseFolder_;
  std::string memoryName_;  // empty: no memory input
  std::string_view memoryBytes_;
  std::map<int, std::unique_ptr<Channel>> channels_;
  // The last channel closed, kept with the room of its buffers for the next
  // one opened, so that reading or writing a picture allocates nothing.
  std::unique_ptr<Channel> spare_;
};

// Converts number text as readItem does: sign, digits, fraction, exponent;
// text with no number reads as 0.
double numberFromText(std::string_view text);

}  // namespace kolvex

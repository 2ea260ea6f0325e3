// The files of a replay: the score file as the recording's header gives it, kept in memory and
// changed as the sitting changed it, and the instructions that come with the program. Nothing
// of the disk is read or written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace recording {

// The instructions (ZELMO.HLP) as the program comes with them.
const std::string& builtInHelp();

class ReplayFiles : public platform::FileChannel {
 public:
  // scores: the score file's bytes (none: the file was not the game's to use); help: whether
  // the instructions could be read.
  ReplayFiles(std::optional<std::string> scores, bool help);

  void close() override;
  bool isPlainFileOfPlayer(const std::string& name) const override;
  std::string shownName(const std::string& name) const override { return name; }
  void openText(const std::string& name) override;
  bool atEnd() override;
  std::string readLine() override;
  void openRecords(const std::string& name, int recordLength) override;
  std::string readRecord(int number) override;
  std::string updateRecord(int number,
                           const std::function<std::string(const std::string&)>& change) override;

  // The score file's bytes as the sitting has changed them.
  const std::optional<std::string>& scores() const { return scores_; }

 private:
  std::optional<std::string> scores_;
  bool help_;
  bool textOpen_ = false;
  std::size_t textAt_ = 0;
  int recordLength_ = 0;
};

}  // namespace recording

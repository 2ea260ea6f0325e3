// The game's one file channel: it reads the help text line by line and holds the score file
// of fixed-size records. Whatever the channel holds is closed before the next opening and
// when the channel goes away. Every failing operation throws recovery::Failure with a file
// failure number (53 file not found, 57 device error, 61 disk full, 70 permission denied...).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

class FileChannel {
 public:
  virtual ~FileChannel() = default;

  virtual void close() = 0;

  // Opens a text file for reading, closing whatever the channel held.
  virtual void openText(const std::string& name) = 0;
  virtual bool atEnd() = 0;
  // The next line without its line end ("\n" or "\r\n").
  virtual std::string readLine() = 0;

  // Opens a file of records for reading and writing, creating it when it is missing.
  virtual void openRecords(const std::string& name, int recordLength) = 0;
  // Record n (from 1); bytes beyond the end of the file read as zero bytes.
  virtual std::string readRecord(int number) = 0;
  // Writes record n (from 1); a record beyond the end extends the file.
  virtual void writeRecord(int number, const std::string& data) = 0;
};

// The channel over the files of one directory (the working directory in play).
class DiskFiles : public FileChannel {
 public:
  explicit DiskFiles(std::filesystem::path directory = ".") : directory_(std::move(directory)) {}
  ~DiskFiles() override { close(); }
  DiskFiles(const DiskFiles&) = delete;
  DiskFiles& operator=(const DiskFiles&) = delete;

  void close() override;
  void openText(const std::string& name) override;
  bool atEnd() override;
  std::string readLine() override;
  void openRecords(const std::string& name, int recordLength) override;
  std::string readRecord(int number) override;
  void writeRecord(int number, const std::string& data) override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
  std::FILE* text_ = nullptr;
  int records_ = -1;  // file descriptor of the record file
  int recordLength_ = 0;
};

}  // namespace platform

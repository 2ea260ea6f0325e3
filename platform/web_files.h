// The browser's file channel: the player's files (ZELMO.DAT and whatever else the game keeps)
// live in a directory that the page keeps in the browser's persistent storage (IndexedDB), and
// the files that come with the page (ZELMO.HLP) in a read-only directory packed into the module.
//
// The files are plain files of the module's in-memory file system, handled by the same DiskFiles
// code as on a disk; this channel adds what the storage needs. Every operation on the player's
// files runs under the storage's lock, shared with the other tabs of the browser that play the
// game: it first takes in what the storage holds now (another tab may have written since), and
// a change is written back to the storage before the operation returns, so that a save is
// durable before the game goes on. When the storage cannot be used, every such operation fails
// with a device error and the game plays on without its files.
//
// Built only for the browser edition; the storage's side lives in web/library.js.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/save_file.h"

namespace platform {

class WebFiles : public FileChannel {
 public:
  // The player's files in `data` (created when missing), where the storage is mounted and read
  // in at the first operation on them; `packed` is the directory of the page's own files.
  WebFiles(const std::filesystem::path& data, const std::filesystem::path& packed);
  ~WebFiles() override { close(); }
  WebFiles(const WebFiles&) = delete;
  WebFiles& operator=(const WebFiles&) = delete;

  void close() override { files_.close(); }
  bool isPlainFileOfPlayer(const std::string& name) const override {
    return files_.isPlainFileOfPlayer(name);
  }
  std::string shownName(const std::string& name) const override {
    return files_.shownName(name);
  }
  bool keepsFiles() const override;
  // The page's own files need no storage.
  void openText(const std::string& name) override { files_.openText(name); }
  bool atEnd() override { return files_.atEnd(); }
  std::string readLine() override { return files_.readLine(); }
  void openRecords(const std::string& name, int recordLength) override;
  std::string readRecord(int number) override;
  std::string updateRecord(int number,
                           const std::function<std::string(const std::string&)>& change) override;

  // Runs an operation of the program's own on the player's directory as one step of the
  // storage: on what the storage holds now, and written back afterwards when it `changes`
  // something. Without the storage, the operation runs on the files in the module's memory.
  void step(bool changes, const std::function<void()>& operation);

  // False when the browser's storage cannot be opened (or the page was asked to do without).
  bool storageAvailable();
  // True in the one tab of the browser that keeps the game in progress; the others play
  // without it.
  bool holdsGame();

 private:
  friend class WebSaveFile;

  // Runs an operation on the player's files under the storage's lock, on what the storage
  // holds now; after a change (`changes`) the directory is written back before it returns.
  // Every operation of the channel on the player's files goes through here.
  template <class Operation>
  auto withStorage(bool changes, Operation operation) -> decltype(operation());

  DiskFiles files_;
  bool opened_ = false;
  bool available_ = false;
};

// The game in progress (ZELMO.SAV) in the browser's storage, in the player's directory of the
// channel. Every change of it is one step of the channel's storage, as those of ZELMO.DAT: a
// write is in the storage before the game goes on, and since a step reaches the storage whole
// or not at all, the file needs none of the disk's new copies. The data directory's lock is the
// tab's hold of the game (WebFiles::holdsGame): one tab of the browser keeps its game, the
// others play without saving. Only the tab that holds the game writes the file, and it held
// the game before it first read the storage in, so the file as this tab has it is the
// storage's: reading it needs no step of its own. Where the browser keeps no storage, every
// operation fails with a device error.
class WebSaveFile : public SaveFile {
 public:
  explicit WebSaveFile(WebFiles& files) : files_(files) {}

  bool lock() override;
  std::optional<std::string> read() override;
  void write(std::string_view bytes) override { step(Step::kWrite, bytes); }
  void remove() override { step(Step::kRemove); }
  void keepAside() override { step(Step::kKeepAside); }
  std::string name() const override { return kSaveFile; }
  std::string heldElsewhere() const override { return "in another tab"; }

 private:
  enum class Step { kWrite, kRemove, kKeepAside };
  // One change of the file under the storage's lock, written back to the storage.
  void step(Step what, std::string_view bytes = {});
  std::string path() const;

  WebFiles& files_;
};

}  // namespace platform

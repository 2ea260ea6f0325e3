// The curses backend's input: keys, signals and pauses.
//
// Curses reads the bytes and knows the sequences of the named keys; the bytes of typed
// characters are decoded here (utf8_decoder.h), so that bytes that are no character are keys
// the game refuses and take nothing with them. Otherwise only the end of the input ends the
// program: a hang-up, the end of a file, EIO. Signals only set a flag and wake the wait through
// a pipe.
#define NCURSES_WIDECHAR 1
#include "terminals/curses_input.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace terminals {

using console::Key;
using console::SessionEnded;
using wire::InputEvent;
using wire::NamedKey;

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long the rest of a character of several bytes may take to follow its first byte before
// the character counts as broken: as long as curses waits for the rest of an Escape sequence.
constexpr int kCharacterRestMs = 25;

// Set by the signal handler, looked at whenever a wait wakes up.
volatile std::sig_atomic_t endSignal = 0;  // SIGTERM, SIGHUP, SIGINT, SIGQUIT
volatile std::sig_atomic_t resized = 0;    // SIGWINCH
volatile std::sig_atomic_t stopAsked = 0;  // SIGTSTP from outside (kill -TSTP)
volatile std::sig_atomic_t continued = 0;  // SIGCONT
int wakeWrite = -1;                        // write end of the self-pipe

extern "C" void noteSignal(int number) {
  const int saved = errno;
  switch (number) {
    case SIGWINCH:
      resized = 1;
      break;
    case SIGTSTP:
      stopAsked = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    default:
      if (endSignal == 0) endSignal = number;
  }
  if (wakeWrite >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

// Signals that end the program. One that was ignored when the program started (nohup) stays
// ignored.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             SteadyClock::now().time_since_epoch())
      .count();
}

[[noreturn]] void terminalGone() {
  throw SessionEnded("the terminal has gone", 1, 0, false, true);
}

// The event of a key that curses knows by its code.
InputEvent forKeyCode(wint_t code) {
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(12))) {
    const int n = static_cast<int>(code) - KEY_F(1);
    return InputEvent::key(static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n));
  }
  switch (code) {
    case KEY_LEFT:
      return InputEvent::key(NamedKey::kLeft);
    case KEY_RIGHT:
      return InputEvent::key(NamedKey::kRight);
    case KEY_HOME:
      return InputEvent::key(NamedKey::kHome);
    case KEY_END:
      return InputEvent::key(NamedKey::kEnd);
    case KEY_IC:
      return InputEvent::key(NamedKey::kInsert);
    case KEY_DC:
      return InputEvent::key(NamedKey::kDelete);
    case KEY_BACKSPACE:
      return InputEvent::key(NamedKey::kBackspace);
    case KEY_ENTER:
      return InputEvent::key(NamedKey::kEnter);
    case KEY_UP:
      return InputEvent::key(NamedKey::kUp);
    case KEY_DOWN:
      return InputEvent::key(NamedKey::kDown);
    case KEY_PPAGE:
      return InputEvent::key(NamedKey::kPageUp);
    case KEY_NPAGE:
      return InputEvent::key(NamedKey::kPageDown);
    default:
      return InputEvent::key(NamedKey::kOther);
  }
}

}  // namespace

CursesInput::~CursesInput() {
  for (const auto& [number, action] : savedActions_) sigaction(number, &action, nullptr);
  wakeWrite = -1;
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWriteEnd_ >= 0) close(wakeWriteEnd_);
}

void CursesInput::start(bool unicode) {
  unicode_ = unicode;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
  wakeRead_ = fds[0];
  wakeWriteEnd_ = fds[1];
  wakeWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  auto install = [&](int number, bool unlessIgnored) {
    struct sigaction old {};
    sigaction(number, nullptr, &old);
    if (unlessIgnored && old.sa_handler == SIG_IGN) return false;
    sigaction(number, &action, &old);
    savedActions_.emplace_back(number, old);
    return true;
  };
  for (int number : kEndSignals) install(number, true);
  canSuspend_ = install(SIGTSTP, true);
  install(SIGCONT, false);
  install(SIGWINCH, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old {};
  sigaction(SIGPIPE, &ignore, &old);
  savedActions_.emplace_back(SIGPIPE, old);
}

// Input once seen stays waiting until curses is read again, so that a paste of thousands of
// keys asks the terminal once for each of them, not at every show.
bool CursesInput::keysWaiting() {
  if (!typed_.empty() || !decoded_.empty() || inputSeen_) return true;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  inputSeen_ = poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;
  return inputSeen_;
}

// Every read of curses goes through here: what keysWaiting saw may be gone after it. Curses
// gives the bytes of typed characters one by one (and a key's code for the sequences it
// knows); they are decoded here, so that no byte, however wrong, takes another with it.
// Returns OK with a character, KEY_CODE_YES with a key code, or ERR when nothing has come.
int CursesInput::readCurses(wint_t* ch) {
  inputSeen_ = false;
  bool waited = false;
  while (decoded_.empty()) {
    const int got = getch();
    std::u32string characters;
    if (got == ERR) {
      if (!utf8_.pending()) return ERR;
      // The first bytes of a character have come: its rest is on its way, or it never comes.
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (!waited && poll(&in, 1, kCharacterRestMs) > 0) {
        waited = true;
        continue;
      }
      utf8_.finish(characters);
    } else if (got >= KEY_MIN) {
      utf8_.finish(characters);
      for (const char32_t c : characters) decoded_.emplace_back(OK, c);
      decoded_.emplace_back(KEY_CODE_YES, static_cast<wint_t>(got));
      break;
    } else if (unicode_) {
      utf8_.feed(static_cast<unsigned char>(got), characters);
    } else {
      const wint_t c = btowc(got);
      characters += c == WEOF ? wire::kRefusedCharacter : static_cast<char32_t>(c);
    }
    for (const char32_t c : characters) decoded_.emplace_back(OK, c);
  }
  const auto [kind, value] = decoded_.front();
  decoded_.pop_front();
  *ch = value;
  return kind;
}

// poll() said that the keyboard had something, yet curses read nothing: the input has ended
// (the end of a file, or EIO from a terminal whose other side has closed). One byte read
// directly tells; a byte that comes after all goes back to curses, to be read next.
CursesInput::Probe CursesInput::probeInput() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return Probe::kNothing;
  if ((in.revents & POLLNVAL) != 0) return Probe::kEnded;
  unsigned char byte = 0;
  const ssize_t n = read(STDIN_FILENO, &byte, 1);
  if (n == 1) {
    ungetch(byte);
    return Probe::kGivenBack;
  }
  return n == 0 || (errno != EINTR && errno != EAGAIN) ? Probe::kEnded : Probe::kNothing;
}

// --- signals, size, suspension ---

void CursesInput::applyWindowSize() { output_.measureWindow(); }

void CursesInput::drainWakePipe() const {
  char buffer[64];
  while (read(wakeRead_, buffer, sizeof buffer) > 0) {
  }
}

// Ctrl-Z or SIGTSTP: give the terminal back, stop the whole job, and on return draw
// everything again exactly as it was.
void CursesInput::suspend() {
  if (!canSuspend_) return;
  output_.leave();
  struct sigaction standard {};
  struct sigaction ours {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &ours);
  kill(0, SIGTSTP);  // stops here until the shell continues the job
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 0;
  resume();
}

void CursesInput::resume() {
  reset_prog_mode();
  applyWindowSize();
  output_.redrawAll();
}

// Acts on whatever the signal handler noted since the last look.
void CursesInput::handleSignals() {
  if (endSignal != 0) {
    const int number = endSignal;
    throw SessionEnded("ended by a signal", 128 + number, number);
  }
  if (stopAsked != 0) {
    stopAsked = 0;
    suspend();
  }
  if (continued != 0) {
    // Stopped and continued from outside: the shell may have changed the terminal meanwhile.
    continued = 0;
    resume();
  }
  if (resized != 0) {
    resized = 0;
    applyWindowSize();
    output_.redrawAll();
  }
}

// Sleeps until a key is waiting (when forKey), a signal arrives or timeoutMs passes (-1: no
// limit), turning blinking cells meanwhile.
CursesInput::Wake CursesInput::idle(int timeoutMs, bool forKey) {
  int timeout = timeoutMs;
  const int blink = output_.msToNextBlink();
  if (blink >= 0) timeout = timeout < 0 ? blink : std::min(timeout, blink);
  pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const int ready = poll(fds, forKey ? 2 : 1, timeout);
  // A signal's byte is taken here; its flag is acted on by the next handleSignals.
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) drainWakePipe();
  output_.updateBlink();
  if (ready <= 0) return Wake::kOther;
  if (forKey && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Wake::kHangUp;
  if (forKey && (fds[1].revents & POLLIN) != 0) return Wake::kInput;
  return Wake::kOther;
}

// --- keys ---

Key CursesInput::waitKey() {
  const Key key = *nextKey(-1);
  typedAhead_ = keysWaiting();
  return key;
}

std::optional<Key> CursesInput::nextKey(long long timeoutMs) {
  const long long deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
  for (;;) {
    handleSignals();
    wint_t ch = 0;
    const int kind = nextInput(&ch);
    if (kind == ERR) {
      // Nothing typed ahead: the screen must be on the terminal before the wait.
      if (output_.stale()) output_.draw();
      if (inputPolled_) {
        inputPolled_ = false;
        const Probe probe = probeInput();
        if (probe == Probe::kEnded) terminalGone();
        if (probe == Probe::kGivenBack) continue;
      }
      const long long left = deadline < 0 ? -1 : deadline - nowMs();
      if (deadline >= 0 && left <= 0) return std::nullopt;
      switch (idle(static_cast<int>(left), true)) {
        case Wake::kHangUp:
          terminalGone();
        case Wake::kInput:
          inputPolled_ = true;
          break;
        case Wake::kOther:
          break;
      }
      continue;
    }
    inputPolled_ = false;
    InputEvent event;
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        applyWindowSize();
        output_.redrawAll();
        continue;
      }
      if (output_.tooSmall()) continue;  // the player cannot see what the key would answer
      event = forKeyCode(ch);
    } else {
      if (ch == 3) throw SessionEnded("interrupted", 130, 0, true);  // Ctrl-C, the break key
      if (ch == 26) {                                                // Ctrl-Z
        suspend();
        continue;
      }
      if (output_.tooSmall()) continue;
      event = InputEvent::typed(static_cast<char32_t>(ch));
    }
    std::optional<Key> key = keys_.feed(event);
    // After an Escape: whatever curses already holds belongs to the same key; the Escape
    // timeout has passed by now, so an empty queue means nothing more came in time.
    while (!key && keys_.pending()) {
      wint_t next = 0;
      const int more = readCurses(&next);
      key = keys_.feed(more == ERR            ? InputEvent::nothingMore()
                       : more == KEY_CODE_YES ? forKeyCode(next)
                                              : InputEvent::typed(static_cast<char32_t>(next)));
    }
    if (key) return key;
  }
}

// The next of curses' results: a key read during a pause, or whatever curses has now.
int CursesInput::nextInput(wint_t* ch) {
  if (typed_.empty()) return readCurses(ch);
  const auto [kind, value] = typed_.front();
  typed_.pop_front();
  *ch = value;
  return kind;
}

// An Escape read during a pause waits at the end of the queue: what follows it is read by
// the wait that takes it, as one key.
bool CursesInput::escapeQueued() const {
  return !typed_.empty() && typed_.back().first == OK && typed_.back().second == 27;
}

// Reads the keys that have arrived, without waiting. Ctrl-C ends the program and Ctrl-Z
// suspends it at once, whatever the game is doing; the others are kept for the next waits,
// or, with `keep` false, dropped. Returns whether anything came.
bool CursesInput::readTyped(bool keep) {
  bool any = false;
  while (!(keep && escapeQueued())) {
    wint_t ch = 0;
    const int kind = readCurses(&ch);
    if (kind == ERR) break;
    any = true;
    if (kind == OK && ch == 3) throw SessionEnded("interrupted", 130, 0, true);
    if (kind == OK && ch == 26) {
      suspend();
      continue;
    }
    if (keep) typed_.emplace_back(kind, ch);
  }
  return any;
}

void CursesInput::dropTypedKeys() {
  typed_.clear();
  readTyped(false);
}

// A pause shows its screen (the torpedo's track, step by step), even when keys typed during
// it are waiting. Only when more keys were already waiting behind the key that led to the
// pause does it pass without drawing: what it would show is overwritten by the keys behind,
// and the screen catches up at the next wait for a key that has not come yet. Nobody sees a
// pause that is not drawn, so nobody waits for it either.
void CursesInput::sleep(std::chrono::milliseconds duration) {
  if (output_.stale() && !typedAhead_) output_.draw();
  if (output_.stale()) {
    handleSignals();
    return;
  }
  const auto deadline = SteadyClock::now() + duration;
  for (;;) {
    handleSignals();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return;
    switch (idle(static_cast<int>(left.count()) + 1, !escapeQueued())) {
      case Wake::kHangUp:
        terminalGone();
      case Wake::kInput:
        if (!readTyped(true)) {
          const Probe probe = probeInput();
          if (probe == Probe::kEnded) terminalGone();
          if (probe == Probe::kGivenBack) readTyped(true);
        }
        break;
      case Wake::kOther:
        break;
    }
  }
}

}  // namespace terminals

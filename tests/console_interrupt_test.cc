// Console control events (Ctrl+C, Ctrl+Break, closing the window) sent to the
// Windows program while it waits for a key, in a console of the test's own:
// the program ends as such an event ends it anywhere else, and the console's
// input mode is the one it had before the wait, for whatever reads the
// console next.
//
// The console is a pseudo console, so that the test needs no terminal; the
// test attaches itself to it to set and read the input mode. The event is
// delivered as the system delivers it: a thread started in the program at
// the system's control routine, with the event as its argument. (Wine 8's
// GenerateConsoleCtrlEvent fails with ERROR_INVALID_HANDLE, so the test
// does not go through it.)
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "case_name.h"

namespace {

// Input mode bits as Windows defines them.
constexpr DWORD kProcessedInput = 0x0001;
constexpr DWORD kLineInput = 0x0002;
constexpr DWORD kEchoInput = 0x0004;
constexpr DWORD kInsertMode = 0x0020;
constexpr DWORD kExtendedFlags = 0x0080;
// Not the mode a new console starts with, so that a program that gives back
// a fixed mode of its own is told apart from one that gives back this one.
constexpr DWORD kModeBefore =
    kProcessedInput | kLineInput | kEchoInput | kInsertMode | kExtendedFlags;

// Long enough for Wine to start a program on a loaded machine.
constexpr DWORD kDeadlineMs = 20000;

std::wstring program_path() {
  std::string path = RETTANGOLO_EXE;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return std::wstring(path.begin(), path.end());
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe of which only the program's end, the read end when the program
// reads, is inherited.
Pipe make_pipe(bool program_reads) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inheritable, 0)) return {};
  SetHandleInformation(program_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

void close_handle(HANDLE& handle) {
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// Reads and drops what the pseudo console draws, which it would otherwise
// block on.
DWORD WINAPI drain(void* pipe) {
  char bytes[4096];
  DWORD count = 0;
  while (ReadFile(static_cast<HANDLE>(pipe), bytes, sizeof bytes, &count, nullptr) && count) {
  }
  return 0;
}

class ConsoleInterrupt : public testing::Test {
 protected:
  void SetUp() override {
    Pipe keys = make_pipe(true);
    Pipe screen = make_pipe(false);
    ASSERT_TRUE(keys.read && screen.read);
    // The pseudo console keeps its own copies of the ends it is given.
    const HRESULT made = CreatePseudoConsole({80, 25}, keys.read, screen.write, 0, &console_);
    close_handle(keys.read);
    close_handle(screen.write);
    ASSERT_EQ(made, S_OK);
    keys_ = keys.write;
    screen_ = screen.read;
    drainer_ = CreateThread(nullptr, 0, drain, screen_, 0, nullptr);
    ASSERT_NE(drainer_, nullptr);
  }

  void TearDown() override {
    close_handle(input_);
    if (attached_) FreeConsole();  // before the console closes, so no event reaches the test
    if (console_) ClosePseudoConsole(console_);
    close_handle(keys_);
    if (drainer_) WaitForSingleObject(drainer_, kDeadlineMs);
    close_handle(drainer_);
    close_handle(screen_);
  }

  // Starts the program in the pseudo console with the given standard
  // streams; on the first start the test attaches itself to that console.
  bool start(HANDLE in, HANDLE out, PROCESS_INFORMATION& started) {
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = in;
    info.StartupInfo.hStdOutput = out;
    info.StartupInfo.hStdError = out;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string list(size, '\0');
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size)) return false;
    bool ok =
        UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                  console_, sizeof console_, nullptr, nullptr);
    std::wstring path = program_path();
    // In the test's process group: a new group would have Ctrl+C ignored.
    ok = ok &&
         CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, nullptr, &info.StartupInfo, &started);
    DeleteProcThreadAttributeList(info.lpAttributeList);
    if (!ok) return false;
    CloseHandle(started.hThread);
    return attached_ || attach(started.dwProcessId);
  }

  // The program joins its console as it starts, so attaching to that
  // console through it may take a few tries.
  bool attach(DWORD process_id) {
    FreeConsole();
    for (DWORD waited = 0; !attached_ && waited < kDeadlineMs; waited += 10) {
      attached_ = AttachConsole(process_id) != FALSE;
      if (!attached_) Sleep(10);
    }
    if (!attached_) return false;
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return input_ != INVALID_HANDLE_VALUE;
  }

  DWORD console_mode() const {
    DWORD mode = 0xFFFFFFFF;
    GetConsoleMode(input_, &mode);
    return mode;
  }

  bool set_console_mode(DWORD mode) const { return SetConsoleMode(input_, mode) != FALSE; }

  HANDLE keys_ = nullptr;
  HANDLE screen_ = nullptr;
  HANDLE drainer_ = nullptr;
  HPCON console_ = nullptr;
  HANDLE input_ = nullptr;
  bool attached_ = false;
};

// Runs the system's control routine for `event` in a thread of `process`,
// as the system does when the console sends the event. The routine lies in
// a system library, at the same address in every process of one boot.
bool deliver(HANDLE process, DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (!routine) return false;
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0, routine,
                         reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

// The exit status of a process that ended within the deadline, else empty.
std::optional<DWORD> status_of_end(HANDLE process) {
  if (WaitForSingleObject(process, kDeadlineMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD status = 0;
  if (!GetExitCodeProcess(process, &status)) return std::nullopt;
  return status;
}

// Reads the program's output until `text` has come; false when it ends
// first.
bool read_until(HANDLE pipe, const std::string& text) {
  std::string seen;
  char byte = 0;
  DWORD count = 0;
  while (seen.find(text) == std::string::npos) {
    if (!ReadFile(pipe, &byte, 1, &count, nullptr) || count == 0) return false;
    seen += byte;
  }
  return true;
}

struct EventCase {
  const char* name;
  DWORD event;  // as Windows numbers them
};

void PrintTo(const EventCase& c, std::ostream* out) {
  *out << c.name;
}

class EventDuringTheWait : public ConsoleInterrupt, public testing::WithParamInterface<EventCase> {
 protected:
  // The status the event gives the program at the base prompt, before any
  // wait: the platform's own end for it. Empty, with `failure` said, when
  // the program could not be brought there or did not end.
  std::optional<DWORD> status_at_the_prompt(std::string& failure) {
    Pipe in = make_pipe(true);  // kept open and empty: the program waits for the base
    Pipe out = make_pipe(false);
    PROCESS_INFORMATION program{};
    const bool started = start(in.read, out.write, program);
    close_handle(in.read);
    close_handle(out.write);
    std::optional<DWORD> status;
    if (!started) {
      failure = "the program did not start: error " + std::to_string(GetLastError());
    } else if (!read_until(out.read, "Fornisci la base:  ")) {
      failure = "the program ended before its base prompt";
    } else if (!deliver(program.hProcess, GetParam().event)) {
      failure = "the event could not be delivered: error " + std::to_string(GetLastError());
    } else if (!(status = status_of_end(program.hProcess))) {
      failure = "the event did not end the program at its prompt";
    }
    if (started) {
      if (!status) TerminateProcess(program.hProcess, 1);
      CloseHandle(program.hProcess);
    }
    close_handle(in.write);
    close_handle(out.read);
    return status;
  }
};

TEST_P(EventDuringTheWait, EndsTheProgramAsElsewhereWithTheModeGivenBack) {
  std::string failure;
  const std::optional<DWORD> usual = status_at_the_prompt(failure);
  ASSERT_TRUE(usual.has_value()) << failure;
  ASSERT_TRUE(set_console_mode(kModeBefore));

  Pipe in = make_pipe(true);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(in.write, "3\r\n4\r\n", 6, &written, nullptr));
  close_handle(in.write);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);
  PROCESS_INFORMATION program{};
  const bool started = start(in.read, nowhere, program);
  close_handle(in.read);
  close_handle(nowhere);
  ASSERT_TRUE(started);

  // The wait clears every input flag; until then the mode is the one set.
  bool waiting = false;
  for (DWORD waited = 0; waited < kDeadlineMs && !waiting; waited += 10) {
    waiting = console_mode() == 0;
    if (!waiting) Sleep(10);
  }
  std::optional<DWORD> status;
  if (waiting && deliver(program.hProcess, GetParam().event))
    status = status_of_end(program.hProcess);
  if (!status) TerminateProcess(program.hProcess, 1);
  CloseHandle(program.hProcess);
  ASSERT_TRUE(waiting) << "the wait never cleared the mode; it is " << std::hex << console_mode();
  ASSERT_TRUE(status.has_value()) << "the event did not end the program in the wait";

  EXPECT_EQ(*status, *usual) << std::hex << *status << " instead of " << *usual;
  EXPECT_EQ(console_mode(), kModeBefore) << std::hex << console_mode();
}

INSTANTIATE_TEST_SUITE_P(Events, EventDuringTheWait,
                         testing::Values(EventCase{"CtrlC", 0}, EventCase{"CtrlBreak", 1},
                                         EventCase{"Close", 2}),
                         case_name<EventCase>);

}  // namespace

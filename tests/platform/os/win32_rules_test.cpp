#include "platform/os/win32_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace zorva::platform {
namespace {

TEST(Win32Rules, WhichReparseFoldersAreWalked) {
  struct Case {
    const char* what;
    std::uint32_t tag;
    bool entered;
  };
  // Tag values from the Windows SDK's winnt.h (IO_REPARSE_TAG_*).
  const Case cases[] = {
      {"symbolic link", 0xA000000C, false},
      {"junction or mount point", 0xA0000003, false},
      {"WSL symbolic link", 0xA000001D, false},
      {"Wine's Linux link to a folder", 0, false},
      {"OneDrive files on demand", 0x9000001A, true},
      {"cloud files, variant 1", 0x9000101A, true},
      {"cloud files, variant F", 0x9000F01A, true},
      {"deduplicated volume", 0x80000013, true},
      {"hierarchical storage", 0xC0000004, true},
      {"Windows container isolation", 0x90001018, true},
      {"projected file system", 0x9000001C, true},
  };
  for (const Case& c : cases) EXPECT_EQ(enters_reparse_folder(c.tag), c.entered) << c.what;
}

TEST(Win32Rules, AConsoleIsTheProgramsOwnWhenNoOtherProcessShareIt) {
  struct Case {
    const char* started;
    std::uint32_t processes;
    bool own;
  };
  const Case cases[] = {
      {"by a double-click: a new console window", 1, true},
      {"from cmd", 2, false},
      {"from a batch file through cmd", 3, false},
      {"with no console (redirected, detached)", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(console_is_own(c.processes), c.own) << c.started;
}

TEST(Win32Rules, FileCallsTakeTheExtendedLengthFormAndLinesShowTheUsersForm) {
  struct Case {
    std::wstring_view user, extended;
  };
  const Case cases[] = {
      {LR"(C:\forms\01-a.xlsx)", LR"(\\?\C:\forms\01-a.xlsx)"},
      {LR"(z:\)", LR"(\\?\z:\)"},
      {LR"(\\server\share\forms\01-a.xlsx)", LR"(\\?\UNC\server\share\forms\01-a.xlsx)"},
      // Win32 path clean-up would strip the dot and the space ending these names.
      {LR"(C:\forms\leden.\01-a.xlsx)", LR"(\\?\C:\forms\leden.\01-a.xlsx)"},
      {LR"(\\server\share\leden \01-a.xlsx)", LR"(\\?\UNC\server\share\leden \01-a.xlsx)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extended_length_path(c.user), c.extended);
    EXPECT_EQ(user_path(c.extended), c.user);
    // Already extended: as it is.
    EXPECT_EQ(extended_length_path(c.extended), c.extended);
  }
  EXPECT_EQ(extended_length_path(L"C:/forms/a/01-a.xlsx"), LR"(\\?\C:\forms\a\01-a.xlsx)");
  for (std::wstring_view kept : {LR"(\\.\pipe\x)", LR"(forms\01-a.xlsx)", LR"(\forms)", L""}) {
    EXPECT_EQ(extended_length_path(kept), kept);
    EXPECT_EQ(user_path(kept), kept);
  }
}

TEST(Win32Rules, WhichFoldersThatCannotBeListedArePassedOver) {
  struct Case {
    const char* error;
    std::uint32_t code;
    bool passed_over;
  };
  // Codes from the Windows SDK's winerror.h.
  const Case cases[] = {
      {"ERROR_ACCESS_DENIED", 5, true},
      {"ERROR_FILE_NOT_FOUND", 2, true},
      {"ERROR_PATH_NOT_FOUND", 3, true},
      {"ERROR_DIRECTORY (no longer a folder)", 267, true},
      {"ERROR_NOT_READY (a drive without its medium)", 21, false},
      {"ERROR_SHARING_VIOLATION", 32, false},
      {"ERROR_BAD_NETPATH", 53, false},
      {"ERROR_NETNAME_DELETED", 64, false},
      {"ERROR_UNEXP_NET_ERR", 59, false},
      {"ERROR_NOT_ENOUGH_MEMORY", 8, false},
      {"ERROR_FILENAME_EXCED_RANGE", 206, false},
      {"ERROR_CRC (a bad sector)", 23, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(passes_over_unlisted_folder(c.code), c.passed_over) << c.error;
}

TEST(Win32Rules, WritesToAPipeNobodyReads) {
  struct Case {
    const char* error;
    std::uint32_t code;
    bool broken;
  };
  // Error codes from winerror.h.
  const Case cases[] = {
      {"ERROR_BROKEN_PIPE", 109, true},        {"ERROR_NO_DATA", 232, true},
      {"ERROR_DISK_FULL", 112, false},         {"ERROR_INVALID_HANDLE", 6, false},
      {"ERROR_PIPE_NOT_CONNECTED", 233, true}, {"ERROR_SUCCESS", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_broken_pipe(c.code), c.broken) << c.error;
}

TEST(Win32Rules, ConsoleEventsThatEndTheProcessKeepTheRecords) {
  struct Case {
    const char* event;  // the CTRL_*_EVENT names and values of wincon.h
    std::uint32_t code;
    bool ends;
  };
  const Case cases[] = {
      {"CTRL_C_EVENT", 0, true},        {"CTRL_BREAK_EVENT", 1, true},
      {"CTRL_CLOSE_EVENT", 2, true},    {"CTRL_LOGOFF_EVENT", 5, true},
      {"CTRL_SHUTDOWN_EVENT", 6, true}, {"no such event", 3, false},
      {"no such event", 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(console_event_ends_process(c.code), c.ends) << c.event;
}

// The kind a Windows error gives a file call's failure (winerror.h values): a file held open by
// another program is told so, as a form and as a table; a form denied or gone; a full disk where
// a file is written or made; every other error leaves the kind as the call gave it.
TEST(Win32Rules, WindowsErrorsRefineTheKindOfAFailure) {
  struct Case {
    Failure kind;
    std::uint32_t error;
    Failure refined;
  };
  const Case cases[] = {
      {Failure::cannot_open, 32, Failure::open_elsewhere},  // ERROR_SHARING_VIOLATION
      {Failure::cannot_open, 33, Failure::open_elsewhere},  // ERROR_LOCK_VIOLATION
      {Failure::cannot_open, 5, Failure::no_access},        // ERROR_ACCESS_DENIED
      {Failure::cannot_open, 2, Failure::gone},             // ERROR_FILE_NOT_FOUND
      {Failure::cannot_open, 3, Failure::gone},             // ERROR_PATH_NOT_FOUND
      {Failure::cannot_open, 21, Failure::cannot_open},     // ERROR_NOT_READY
      {Failure::cannot_create, 32, Failure::output_open_elsewhere},
      {Failure::cannot_create, 5, Failure::cannot_create},
      {Failure::cannot_create, 112, Failure::disk_full},  // ERROR_DISK_FULL
      {Failure::cannot_write, 112, Failure::disk_full},
      {Failure::cannot_write, 39, Failure::disk_full},  // ERROR_HANDLE_DISK_FULL
      {Failure::cannot_write, 5, Failure::cannot_write},
      {Failure::cannot_read, 32, Failure::cannot_read},
      {Failure::cannot_remove, 32, Failure::output_open_elsewhere},  // an earlier run's, in Excel
      {Failure::cannot_remove, 5, Failure::cannot_remove},
      {Failure::cannot_list, 2, Failure::cannot_list},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refined_file_failure(c.kind, c.error), c.refined)
        << static_cast<int>(c.kind) << " " << c.error;
}

// A name another run at once deletes or replaces is denied until its handle closes: the call
// is made again, ten times; any other failure is told at once.
TEST(Win32Rules, ACallOnANamePendingDeletionIsMadeAgain) {
  const struct {
    std::uint32_t error;
    int attempt;
    bool again;
  } cases[] = {{5, 1, true},  {5, 10, true},  {5, 11, false},
               {2, 1, false}, {32, 1, false}, {0, 1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(worth_calling_again(c.error, c.attempt), c.again) << c.error << " " << c.attempt;
}

// After Ctrl+C or Ctrl+Break the window stays, and a run in its own window waits for Enter under
// its notice; a window being closed, a log-off or a shut-down ends the process within seconds.
TEST(Win32Rules, AnInterruptedRunWaitsForEnterOnlyWhereTheWindowStays) {
  const std::pair<std::uint32_t, bool> cases[] = {{0, true},  {1, true},  {2, false},
                                                  {5, false}, {6, false}, {3, false}};
  for (const auto& [event, waits] : cases)
    EXPECT_EQ(console_event_leaves_window(event), waits) << event;
}

// A run that a console event ended fails as Windows fails an interrupted program, whatever the
// default handler of the system it runs on would give.
TEST(Win32Rules, AnInterruptedRunEndsWithTheStatusOfAnInterruptedProgram) {
  for (std::uint32_t event : {0u, 1u, 2u, 5u, 6u})
    EXPECT_EQ(console_event_exit_status(event), 0xC000013Au) << event;
  for (std::uint32_t event : {3u, 4u, 7u}) EXPECT_EQ(console_event_exit_status(event), 0u) << event;
}

// The count in the console window's title, as the forms are read; none for a run without forms.
TEST(Win32Rules, TheWindowsTitleCountsTheFormsRead) {
  struct Case {
    std::uint64_t read, total;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {0, 0, std::nullopt},
      {0, 1000, "zorva-agregace: 0 / 1000"},
      {123, 1000, "zorva-agregace: 123 / 1000"},
      {1000, 1000, "zorva-agregace: 1000 / 1000"},
      {1001, 1000, "zorva-agregace: 1000 / 1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(count_title(c.read, c.total), c.title) << c.read;
}

}  // namespace
}  // namespace zorva::platform

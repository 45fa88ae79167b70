// Starting programs and making scratch directories on Windows. The tests
// may run under wine on a Linux machine, where the paths CMake gave them are
// Linux paths: those are reached through wine's drive Z:, which is the root.
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>

#include "files.h"
#include "process.h"

namespace test_support {

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// A Linux absolute path as wine's Windows programs see it.
std::wstring native_path(const std::string& path) {
    std::wstring wide = widen(path);
    if (!wide.empty() && wide[0] == L'/') {
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
        wide = L"Z:" + wide;
    }
    return wide;
}

// One argument as the C runtime's command-line parser reads it back: in
// quotes when it holds a blank or a quote, with the backslashes before a
// quote doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(2 * backslashes + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    out += L'"';
    return out;
}

void read_all(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

struct handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
};

void make_pipe(handle& read_end, handle& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    // Only the child's end is inherited.
    SetHandleInformation(child_reads ? write_end.h : read_end.h, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

std::vector<std::string> launch_command(const std::vector<std::string>& argv) {
    // The tests run on Windows (or under wine) themselves; the programs they
    // start are Windows programs too.
    return argv;
}

program_result run_program(const std::vector<std::string>& argv, const run_options& options) {
    if (!options.fifos.empty()) throw std::logic_error("run_program: FIFOs are POSIX files");
    // A child inherits every inheritable handle of the parent unless it is
    // given a list, and each child here gets the list of its own three
    // (below): no child holds the pipes of another thread's child open, so
    // that both see their end. The handles are still made and handed over
    // one start at a time, under a lock.
    static std::mutex starting;
    std::unique_lock<std::mutex> lock(starting);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle out_read, out_write, err_read, err_write, in_read, in_write, in_file, out_file;
    make_pipe(out_read, out_write, false);
    make_pipe(err_read, err_write, false);
    HANDLE child_in = INVALID_HANDLE_VALUE;
    if (options.stdin_data != nullptr) {
        make_pipe(in_read, in_write, true);
        child_in = in_read.h;
    } else {
        const std::wstring source = options.stdin_path.empty() ? L"NUL" : native_path(options.stdin_path);
        in_file.h = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (in_file.h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + options.stdin_path);
        child_in = in_file.h;
    }
    HANDLE child_out = out_write.h;
    if (!options.stdout_path.empty()) {
        out_file.h = CreateFileW(native_path(options.stdout_path).c_str(),
                                 options.stdout_append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (out_file.h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + options.stdout_path);
        child_out = out_file.h;
    }

    std::wstring command_line;
    for (const std::string& argument : argv) {
        if (!command_line.empty()) command_line += L' ';
        // argv[0] as the caller wrote it: the program sees the name it was
        // invoked by, as on POSIX; the file started is the native path.
        command_line += quoted(widen(argument));
    }
    // The child inherits its three standard handles and nothing else. The
    // test's own standard output and error are inheritable (under wine they
    // are CTest's pipes): a child that held them would keep CTest waiting
    // for their end after the test has ended.
    HANDLE inherited[3] = {child_in, child_out, err_write.h};
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_storage(list_size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size))
        throw std::runtime_error("InitializeProcThreadAttributeList failed");
    struct list_owner {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~list_owner() { DeleteProcThreadAttributeList(list); }
    } list_owned{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr))
        throw std::runtime_error("UpdateProcThreadAttribute failed");
    STARTUPINFOEXW startup_ex{};
    STARTUPINFOW& startup = startup_ex.StartupInfo;
    startup.cb = sizeof startup_ex;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = err_write.h;
    startup_ex.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    const std::wstring program = native_path(argv[0]);
    // Wine, with many tests starting programs at once, now and then fails a
    // creation with ERROR_INTERNAL_ERROR (1359) that succeeds when tried
    // again; nothing has run then, so trying again changes no result.
    bool started = false;
    DWORD failure = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(50u << attempt);
        std::wstring line = command_line;  // CreateProcessW may write into it
        started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, nullptr, &startup, &process) != 0;
        if (!started) failure = GetLastError();
        if (!started && failure != ERROR_INTERNAL_ERROR) break;
    }
    if (!started)
        throw std::runtime_error("CreateProcess failed for " + argv[0] + ": error " + std::to_string(failure));
    // The child holds its own copies now; the parent's must go, or the pipes
    // would never report their end.
    CloseHandle(out_write.h);
    out_write.h = INVALID_HANDLE_VALUE;
    CloseHandle(err_write.h);
    err_write.h = INVALID_HANDLE_VALUE;
    if (in_read.h != INVALID_HANDLE_VALUE) {
        CloseHandle(in_read.h);
        in_read.h = INVALID_HANDLE_VALUE;
    }
    if (in_file.h != INVALID_HANDLE_VALUE) {
        CloseHandle(in_file.h);
        in_file.h = INVALID_HANDLE_VALUE;
    }
    if (out_file.h != INVALID_HANDLE_VALUE) {
        CloseHandle(out_file.h);
        out_file.h = INVALID_HANDLE_VALUE;
    }
    lock.unlock();

    // Windows starts a program without a fork, so threads of the test are
    // no hazard here: each pipe has its own, and the calling thread keeps
    // the time. A program past its time is ended, which ends its pipes and
    // with them the threads.
    program_result result{0, {}, {}, 0, 0};
    std::thread out_reader(read_all, out_read.h, std::ref(result.out));
    std::thread err_reader(read_all, err_read.h, std::ref(result.err));
    std::thread in_writer;
    if (options.stdin_data != nullptr) {
        in_writer = std::thread([&in_write, &options] {
            const std::string& data = *options.stdin_data;
            std::size_t fed = 0;
            DWORD put = 0;
            while (fed < data.size() &&
                   WriteFile(in_write.h, data.data() + fed, static_cast<DWORD>(data.size() - fed), &put, nullptr))
                fed += put;
            CloseHandle(in_write.h);
            in_write.h = INVALID_HANDLE_VALUE;
        });
    }
    const DWORD limit_ms = static_cast<DWORD>(options.time_limit_seconds) * 1000u;
    const bool killed = WaitForSingleObject(process.hProcess, limit_ms) == WAIT_TIMEOUT;
    if (killed) {
        TerminateProcess(process.hProcess, 128 + 9);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    if (in_writer.joinable()) in_writer.join();
    out_reader.join();
    err_reader.join();
    if (killed)
        result.err += "\n[killed by the test after " + std::to_string(options.time_limit_seconds) + " s: " + argv[0] + "]\n";
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    PROCESS_MEMORY_COUNTERS memory{};
    if (K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
        result.peak_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.status = static_cast<int>(status);
    return result;
}

std::FILE* temporary_file() {
    // "D": deleted when closed; the name is unique to this process and call.
    static std::atomic<unsigned> made{0};
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("lzh8-temp-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(made++));
    return _wfopen(path.wstring().c_str(), L"w+bD");
}

scratch_dir::scratch_dir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("lzh8-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

}  // namespace test_support

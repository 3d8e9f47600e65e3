#include "cli/Cli.h"

#include "cipher/CryptLib.h"
#include "cipher/Settings.h"
#include "cli/ExitStatus.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#ifndef VORLINT_VERSION
#error "VORLINT_VERSION must be defined by the build"
#endif

namespace {

constexpr const char* ProgramName = "vorlint-cli";

// ---------------------------------------------------------------------------
// Signals. The handler does one thing that is safe in a signal handler: an
// atomic store in the component (RequestCancel). The component notices it
// between blocks, removes its temporary files and raises ECancelled, so the
// file keeps its old content.

std::atomic<TCryptLib*> GCancelTarget{nullptr};
static_assert(std::atomic<TCryptLib*>::is_always_lock_free);

extern "C" void OnStopSignal(int)
{
    if (TCryptLib* lib = GCancelTarget.load())
        lib->RequestCancel();
}

// Routes the stop signals to a component for its lifetime and puts the
// previous handlers back afterwards. A signal that was ignored when the
// program started (a job started in the background by a shell without job
// control) stays ignored, as the user asked.
class TStopSignals {
public:
    explicit TStopSignals(TCryptLib& lib)
    {
        GCancelTarget.store(&lib);
        for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
            struct sigaction old {};
            ::sigaction(StopSignals[i], nullptr, &old);
            FOld[i] = old;
            FCaught[i] = old.sa_handler != SIG_IGN;
        }
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls restart: only the cancel request acts.
        // The password prompt waits in ppoll, which a signal always ends.
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(StopSignals); ++i)
            if (FCaught[i])
                ::sigaction(StopSignals[i], &action, nullptr);
    }
    ~TStopSignals()
    {
        for (std::size_t i = 0; i < std::size(StopSignals); ++i)
            if (FCaught[i])
                ::sigaction(StopSignals[i], &FOld[i], nullptr);
        GCancelTarget.store(nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction FOld[std::size(StopSignals)] {};
    bool FCaught[std::size(StopSignals)] {};
};

// ---------------------------------------------------------------------------
// Arguments.

struct TOptions {
    bool Encrypt = true;
    std::vector<std::string> Files;
    std::string Output;
    bool HaveOutput = false;
    bool NoCompression = false;
    bool NoWipe = false;
    bool Quiet = false;
    std::string PasswordFile;
    bool HavePasswordFile = false;
    std::string AddKey;
    bool HaveAddKey = false;
    std::string MultKey;
    bool HaveMultKey = false;
};

class EUsage : public Exception {
public:
    using Exception::Exception;
};

// A key in decimal: CLI11's own conversion would read "010" as octal and
// "0x10" as hexadecimal, which nobody means for a key.
std::int32_t ParseKey(const std::string& option, const std::string& text)
{
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (text.empty() || error != std::errc() || end != last)
        throw EUsage(option + ": \"" + text + "\" is not a whole number from -2147483648 to 2147483647");
    return value;
}

std::string Examples()
{
    return "Examples:\n"
           "  vorlint-cli encrypt report.pdf\n"
           "      encrypts report.pdf in place; asks for the password twice\n"
           "  vorlint-cli decrypt report.pdf\n"
           "      decrypts it in place again\n"
           "  vorlint-cli decrypt -o plain.pdf report.pdf\n"
           "      writes the decrypted file to plain.pdf and leaves report.pdf encrypted\n"
           "  printf '%s\\n' \"$PW\" | vorlint-cli encrypt --password-file - a.txt b.txt\n"
           "      encrypts two files with a password read from standard input\n";
}

std::string Notes()
{
    return "The password (at most 12 characters: Latin or Cyrillic letters, digits,\n"
           "signs) is asked on the terminal without echo, twice for encrypt, or read\n"
           "with --password-file; it is never taken from the command line. Files are\n"
           "interchangeable with the Vorlint window when both use the default keys.\n"
           "Ctrl-C stops at once and leaves the current file as it was.\n"
           "\n"
           "Exit status: 0 all done; 1 a file failed; 2 usage error (nothing done);\n"
           "3 wrong password (and nothing else failed); 130 interrupted.\n";
}

std::string SubcommandFooter(bool encrypt)
{
    if (encrypt)
        return "The password is asked twice on the terminal unless --password-file is given.\n"
               "\n"
               "Examples:\n"
               "  vorlint-cli encrypt report.pdf\n"
               "      encrypts report.pdf in place; asks for the password twice\n"
               "  vorlint-cli encrypt --no-compression --password-file key.txt *.jpg\n"
               "      encrypts every .jpg without compressing, password from key.txt\n";
    return "A wrong password leaves FILE as it was and gives exit status 3.\n"
           "\n"
           "Examples:\n"
           "  vorlint-cli decrypt report.pdf\n"
           "      decrypts report.pdf in place; asks for the password once\n"
           "  vorlint-cli decrypt -o plain.pdf report.pdf\n"
           "      writes the decrypted file to plain.pdf and leaves report.pdf as it is\n";
}

void AddFileOptions(CLI::App& command, TOptions& options)
{
    // Descriptions are broken by hand to fit 80 columns beside the names.
    command.add_option("FILE", options.Files, "The files to work on, one after the other")
        ->required()
        ->type_name("");
    command.add_option("-o,--output", options.Output,
                       "Write the result to PATH (replacing a file of that\n"
                       "name) and leave FILE as it is; one FILE only")
        ->type_name("PATH");
    command.add_flag("--no-compression", options.NoCompression,
                     "Encrypt without compressing first; a file encrypted\n"
                     "so is decrypted with this option too");
    command.add_flag("--no-wipe", options.NoWipe,
                     "Delete the old content and temporary files plainly\n"
                     "instead of overwriting them first (faster, but the\n"
                     "old content may be recoverable from the disk)");
    command.add_option("--password-file", options.PasswordFile,
                       "Read the password from the first line of PATH,\n"
                       "without its line end (\\n or \\r\\n); - reads standard\n"
                       "input. Without it the password is asked on the\n"
                       "terminal")
        ->type_name("PATH");
    command.add_option("--add-key", options.AddKey,
                       "The cipher's AddKey, a whole number, for files made\n"
                       "by a build with other keys (default " +
                           std::to_string(WindowAddKey) + ",\nthe window's)")
        ->type_name("N");
    command.add_option("--mult-key", options.MultKey,
                       "The cipher's MultKey, a whole number, for files made\n"
                       "by a build with other keys (default " +
                           std::to_string(WindowMultKey) + ",\nthe window's)")
        ->type_name("N");
    command.add_flag("-q,--quiet", options.Quiet,
                     "Draw no progress line on the terminal (errors are\n"
                     "still reported)");
    command.footer(SubcommandFooter(command.get_name() == "encrypt"));
}

void ReportUsage(const TCliStreams& io, const std::string& message)
{
    io.Err << ProgramName << ": " << message << "\n"
           << "Run '" << ProgramName << " --help' for more information.\n";
}

// ---------------------------------------------------------------------------
// The work.

// The password, in the Windows-1251 bytes the cipher takes. Raises EUsage for
// a password that cannot be used and EPromptInterrupted for a stop signal.
std::string GetPassword(const TOptions& options, const TCliStreams& io, TCryptLib& lib)
{
    const auto stopRequested = [&lib] { return lib.CancelRequested(); };
    std::string typed;
    if (options.HavePasswordFile) {
        typed = ReadPasswordFile(options.PasswordFile, io.In);
    } else {
        typed = AskPasswordOnTerminal("Password: ", stopRequested);
        if (options.Encrypt && !typed.empty()) {
            const std::string again = AskPasswordOnTerminal("Repeat the password: ", stopRequested);
            if (again != typed)
                throw EUsage("the two passwords differ; nothing was done");
        }
    }
    if (typed.empty())
        throw EUsage("the password is empty");
    std::optional<std::string> bytes = Utf8ToCp1251(typed);
    if (!bytes)
        throw EUsage("the password has a character without a Windows-1251 form (use Latin or "
                     "Cyrillic letters, digits and signs), or is not UTF-8 text");
    return *bytes;
}

TExitStatus ProcessFile(TCryptLib& lib, const TOptions& options, const std::string& name,
                        const TCliStreams& io, TProgressLine& progress)
{
    bool badPassword = false;
    lib.SetOnBadPassword([&badPassword](TComponent*) { badPassword = true; });
    // The component may leave a temporary name in Infile or Outfile: set both anew.
    lib.SetInfile(name);
    lib.SetOutfile(options.HaveOutput ? options.Output : name);
    progress.Start(name);
    std::string message;
    TExitStatus status = TExitStatus::Done;
    try {
        if (options.Encrypt)
            lib.Encrypt();
        else
            lib.Decrypt();
    } catch (const ECancelled& e) {
        message = e.Message();
        status = TExitStatus::Cancelled;
    } catch (const Exception& e) {
        message = e.Message();
        status = TExitStatus::Failed;
    } catch (const std::bad_alloc&) {
        message = "Out of memory";
        status = TExitStatus::Failed;
    } catch (const std::exception& e) {
        message = e.what();
        status = TExitStatus::Failed;
    }
    if (status == TExitStatus::Done && badPassword) {
        message = "wrong password or not a file made by this program";
        status = TExitStatus::WrongPassword;
    }
    if (status != TExitStatus::Done) {
        progress.Clear();
        io.Err << ProgramName << ": " << name << ": " << message << '\n' << std::flush;
        return status;
    }
    std::string doneWord = options.Encrypt ? "encrypted" : "decrypted";
    if (options.HaveOutput)
        doneWord += " into " + options.Output;
    progress.Finish(doneWord);
    return TExitStatus::Done;
}

TExitStatus Run(const TOptions& options, const TCliStreams& io)
{
    TCryptLib lib(nullptr);
    // The window's settings, so that files move freely between the two.
    lib.SetCompression(!options.NoCompression);
    lib.SetTerminateFiles(!options.NoWipe);
    try {
        lib.SetAddKey(options.HaveAddKey ? ParseKey("--add-key", options.AddKey) : WindowAddKey);
        lib.SetMultKey(options.HaveMultKey ? ParseKey("--mult-key", options.MultKey) : WindowMultKey);
    } catch (const Exception& e) {
        ReportUsage(io, e.Message());
        return TExitStatus::Usage;
    }

    // A password file is read while the stop signals still end the program
    // at once: nothing has been touched yet, and a read from a pipe that
    // never delivers must not outlast Ctrl-C. The terminal prompt needs the
    // handlers, to put the terminal's echo back before it ends.
    std::optional<TStopSignals> signals;
    if (!options.HavePasswordFile)
        signals.emplace(lib);
    try {
        lib.SetPassword(GetPassword(options, io, lib));
    } catch (const EPromptInterrupted&) {
        io.Err << ProgramName << ": interrupted; nothing was done\n";
        return TExitStatus::Cancelled;
    } catch (const Exception& e) {
        // The password's own problems, and the component's refusal of it
        // ("TCryptLib.Password is too long"): nothing has been touched.
        io.Err << ProgramName << ": " << e.Message() << '\n';
        return TExitStatus::Usage;
    }
    if (!signals)
        signals.emplace(lib);

    TProgressLine progress(io.Err, io.ErrIsTerminal && !options.Quiet, io.TerminalColumns);
    if (io.ErrIsTerminal && !options.Quiet)
        lib.SetOnProgress([&progress](TCryptLib*, TCryptPhase phase, std::uint64_t done, std::uint64_t total) {
            progress.Update(phase, done, total);
        });

    const auto reportNotStarted = [&io](std::size_t rest) {
        if (rest > 0)
            io.Err << ProgramName << ": interrupted; " << rest << (rest == 1 ? " file was" : " files were")
                   << " not started\n";
    };
    TExitStatus status = TExitStatus::Done;
    for (std::size_t i = 0; i < options.Files.size(); ++i) {
        // A stop between two files: the rest are not started. A stop that
        // came too late to stop the last file changes nothing: all is done.
        if (lib.CancelRequested()) {
            reportNotStarted(options.Files.size() - i);
            return WorseStatus(status, TExitStatus::Cancelled);
        }
        const TExitStatus outcome = ProcessFile(lib, options, options.Files[i], io, progress);
        status = WorseStatus(status, outcome);
        if (outcome == TExitStatus::Cancelled) {
            reportNotStarted(options.Files.size() - i - 1);
            return status;
        }
    }
    return status;
}

} // namespace

int RunCli(int argc, const char* const* argv, const TCliStreams& io)
{
    TOptions options;
    CLI::App app{"Encrypts or decrypts files in place with a password. Its files are\n"
                 "those of the Vorlint window: each program opens what the other made.",
                 ProgramName};
    app.set_version_flag("--version", std::string(ProgramName) + " " + VORLINT_VERSION,
                         "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.require_subcommand(1);
    // Subcommands share the formatter made here.
    app.get_formatter()->column_width(24);
    app.footer(Notes() + "\n" + Examples());
    CLI::App* encrypt = app.add_subcommand("encrypt", "Encrypt each FILE in place (see encrypt --help)");
    CLI::App* decrypt = app.add_subcommand("decrypt", "Decrypt each FILE in place (see decrypt --help)");
    for (CLI::App* command : {encrypt, decrypt}) {
        command->set_help_flag("-h,--help", "Print this help and exit");
        AddFileOptions(*command, options);
    }

    // CLI11 would call a mistyped command only "a subcommand is required";
    // before any option the first word must be a command.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-'))
            continue;
        if (word != "encrypt" && word != "decrypt") {
            ReportUsage(io, "unknown command \"" + word + "\"; the commands are encrypt and decrypt");
            return static_cast<int>(TExitStatus::Usage);
        }
        break;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        io.Out << app.help();
        return static_cast<int>(TExitStatus::Done);
    } catch (const CLI::CallForVersion& e) {
        io.Out << e.what() << '\n';
        return static_cast<int>(TExitStatus::Done);
    } catch (const CLI::ParseError& e) {
        ReportUsage(io, e.what());
        return static_cast<int>(TExitStatus::Usage);
    }

    options.Encrypt = encrypt->parsed();
    options.HaveOutput = app.get_subcommands().front()->count("--output") > 0;
    options.HavePasswordFile = app.get_subcommands().front()->count("--password-file") > 0;
    options.HaveAddKey = app.get_subcommands().front()->count("--add-key") > 0;
    options.HaveMultKey = app.get_subcommands().front()->count("--mult-key") > 0;
    if (options.HaveOutput && options.Files.size() != 1) {
        ReportUsage(io, "--output takes one FILE, but " + std::to_string(options.Files.size()) + " were given");
        return static_cast<int>(TExitStatus::Usage);
    }
    if (options.HaveAddKey || options.HaveMultKey) {
        try {
            if (options.HaveAddKey)
                ParseKey("--add-key", options.AddKey);
            if (options.HaveMultKey)
                ParseKey("--mult-key", options.MultKey);
        } catch (const EUsage& e) {
            ReportUsage(io, e.Message());
            return static_cast<int>(TExitStatus::Usage);
        }
    }
    try {
        return static_cast<int>(Run(options, io));
    } catch (const std::exception& e) {
        // Nothing is expected here: Run reports every failure it knows of.
        io.Err << ProgramName << ": " << e.what() << '\n';
        return static_cast<int>(TExitStatus::Failed);
    }
}

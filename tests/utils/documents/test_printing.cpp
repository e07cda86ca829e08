// Printing: SumatraPDF location and command line, its error texts, the lp fallback and the
// default printer, with stand-in print programs that record their arguments.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/private_cups.h"
#include "support/test_env.h"
#include "utils/preferences.h"
#include "utils/documents/printing.h"

namespace {

namespace fs = std::filesystem;

using test_support::EnvGuard;

using test_support::read_text_file;

// Gives each test a folder with a sample PDF and a bin folder that makes up the whole PATH. Tests
// put shell scripts there under the names of the print programs, call utils::print_file, and then
// compare the arguments the script recorded. An arguments file that does not exist means the
// program was not run.
class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        // Only our stand-ins are on PATH, and no SumatraPDF is configured.
        path_ = std::make_unique<EnvGuard>("PATH", bin().string());
        sumatra_env_ = std::make_unique<EnvGuard>("SUMATRAPDF_PATH", std::nullopt);
        std::ofstream(dir_.path() / "invoice.pdf") << "%PDF-1.4\n";
        // The tests pass the bare name "invoice.pdf", which resolves only from this folder. The
        // expected command lines hold the full path, so print_file has to do the resolving.
        fs::current_path(dir_.path());
    }
    fs::path bin() const { return dir_.path() / "bin"; }
    fs::path args_file(const std::string& who) const { return dir_.path() / (who + ".args"); }
    // A program that writes each argument on its own line, then prints and exits as told.
    fs::path stand_in(const std::string& name, const std::string& tail = "exit 0") {
        const fs::path p = bin() / name;
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                         << args_file(name).string() << "'\n" << tail << "\n";
        // Without the execute permission the script could not be started. The stream above is a
        // temporary that closes at the end of its statement, so the script is complete by now.
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    std::string pdf() const { return (dir_.path() / "invoice.pdf").string(); }

    test_support::TempDir dir_;
    test_support::TempAppData app_data_;
    // Members are destroyed in reverse order, so these environment guards go before the folder
    // that PATH points into.
    std::unique_ptr<EnvGuard> path_, sumatra_env_;
};

// Returns the message of a std::runtime_error so that it can be compared as text. When nothing is
// thrown, the fixed text makes the comparison fail readably, and an exception of another type
// passes through and fails the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST_F(PrintingTest, SumatraGetsTheSilentCommandLineWithAnAbsolutePath) {
    const fs::path sumatra = stand_in("SumatraPDF.exe");
    EnvGuard env("SUMATRAPDF_PATH", sumatra.string());

    utils::print_file("invoice.pdf");
    EXPECT_EQ(read_text_file(args_file("SumatraPDF.exe")),
              "-print-to-default\n-silent\n-exit-on-print\n" + pdf() + "\n");

    // With a printer name, "-print-to" and the name replace "-print-to-default" as two separate
    // arguments, and the rest of the command line stays the same.
    utils::print_file(pdf(), "Office Laser");
    EXPECT_EQ(read_text_file(args_file("SumatraPDF.exe")),
              "-print-to\nOffice Laser\n-silent\n-exit-on-print\n" + pdf() + "\n");
}

TEST_F(PrintingTest, PreferenceComesFirstAndAMissingOneIsPassedOver) {
    const fs::path from_env = stand_in("env-sumatra");
    const fs::path from_pref = stand_in("pref-sumatra");
    EnvGuard env("SUMATRAPDF_PATH", from_env.string());

    // The preferred program does not exist, so the one from the environment must be found and run.
    // The check that pref-sumatra left no arguments has to come before that script is made the
    // preference below.
    utils::update_settings([&](utils::Json& j) { j["pdf_print_exe"] = (dir_.path() / "missing.exe").string(); });
    EXPECT_EQ(utils::find_sumatra_pdf(), from_env.string());
    utils::print_file(pdf());
    EXPECT_TRUE(fs::exists(args_file("env-sumatra")));
    EXPECT_FALSE(fs::exists(args_file("pref-sumatra")));

    utils::update_settings([&](utils::Json& j) { j["pdf_print_exe"] = from_pref.string(); });
    EXPECT_EQ(utils::sumatra_pdf_candidates().front(), from_pref.string());
    utils::print_file(pdf());
    EXPECT_TRUE(fs::exists(args_file("pref-sumatra")));
}

// Standard error is preferred, standard output is used when there is no error text, and the text
// is trimmed. With neither, the message ends after the code without a colon.
TEST_F(PrintingTest, SumatraFailureTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"echo 'printer not found' >&2; exit 1", "SumatraPDF failed with code 1: printer not found"},
        {"echo '  only stdout  '; exit 2", "SumatraPDF failed with code 2: only stdout"},
        {"echo out; echo err >&2; exit 4", "SumatraPDF failed with code 4: err"},
        {"exit 3", "SumatraPDF failed with code 3"},
    };
    stand_in("lp");  // must not be used after a SumatraPDF failure
    for (const auto& [tail, text] : cases) {
        // The same script name is rewritten with a new ending for each case, so one round's output
        // cannot reach the next.
        EnvGuard env("SUMATRAPDF_PATH", stand_in("sumatra", tail).string());
        EXPECT_EQ(error_of([&] { utils::print_file(pdf()); }), text);
    }
    EXPECT_FALSE(fs::exists(args_file("lp")));
}

TEST_F(PrintingTest, HungSumatraIsStoppedAndReported) {
    utils::set_print_program_timeout_ms(300);
    // With exec the sleep takes the place of the shell, so stopping the started process ends the
    // sleep itself instead of leaving it behind as a child.
    EnvGuard env("SUMATRAPDF_PATH", stand_in("sumatra", "exec /bin/sleep 30").string());
    EXPECT_EQ(error_of([&] { utils::print_file(pdf()); }), "SumatraPDF did not finish printing in time and was stopped.");
    // The limit belongs to the process and not to this test, so it is set back for the tests that
    // run after it.
    utils::set_print_program_timeout_ms(120000);
}

// The "--" ends the options of lp, so a file name beginning with a dash would still be taken as a
// file. The printer option therefore has to come before it.
TEST_F(PrintingTest, WithoutSumatraTheFileGoesToLp) {
    stand_in("lp");
    utils::print_file("invoice.pdf");
    EXPECT_EQ(read_text_file(args_file("lp")), "--\n" + pdf() + "\n");
    utils::print_file(pdf(), "Office");
    EXPECT_EQ(read_text_file(args_file("lp")), "-d\nOffice\n--\n" + pdf() + "\n");
}

TEST_F(PrintingTest, LpFailureTexts) {
    stand_in("lp", "echo 'lp: Error - The printer or class does not exist.' >&2; exit 1");
    EXPECT_EQ(error_of([&] { utils::print_file(pdf(), "Nope"); }),
              "lp failed with code 1: lp: Error - The printer or class does not exist.");
    fs::remove(bin() / "lp");
    EXPECT_EQ(error_of([&] { utils::print_file(pdf()); }).rfind("The print command lp could not be started: ", 0), 0u);
}

TEST_F(PrintingTest, NoDefaultPrinterWithoutAPrintServer) {
    // A print server address that leads nowhere: there is no default destination.
    EnvGuard server("CUPS_SERVER", (dir_.path() / "no-cups.sock").string());
    // CUPS also takes a default destination from PRINTER and LPDEST, so both are cleared;
    // otherwise the environment of the machine could supply a name here.
    EnvGuard printer("PRINTER", std::nullopt);
    EnvGuard lpdest("LPDEST", std::nullopt);
    EXPECT_EQ(utils::get_default_printer(), std::nullopt);
}

// Uses the real lp against a private CUPS server. It is a plain test because the PrintingTest
// fixture would hide the real lp by replacing PATH.
TEST(RealCups, DefaultPrinterAndAPrintedJob) {
    if (!test_support::PrivateCups::possible()) GTEST_SKIP() << "needs root and the cups-daemon package";
    EnvGuard sumatra("SUMATRAPDF_PATH", std::nullopt);
    EnvGuard printer("PRINTER", std::nullopt);
    EnvGuard lpdest("LPDEST", std::nullopt);
    test_support::TempAppData app_data;
    test_support::PrivateCups cups;

    EXPECT_EQ(utils::get_default_printer(), std::optional<std::string>("Office_PDF"));

    test_support::TempDir dir;
    const fs::path pdf = dir.path() / "invoice.pdf";
    const std::string bytes = "%PDF-1.4\n% a tiny test document\n%%EOF\n";
    std::ofstream(pdf, std::ios::binary) << bytes;
    // One job goes to the default printer and one names the same queue, so both ways have to
    // deliver the file.
    utils::print_file(pdf.string());
    utils::print_file(pdf.string(), "Office_PDF");
    const auto jobs = cups.jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    // Byte-for-byte equality shows that the file reaches the queue's output unchanged, whether the
    // printer was named or not.
    for (const auto& job : jobs) EXPECT_EQ(read_text_file(job), bytes);
    EXPECT_EQ(error_of([&] { utils::print_file(pdf.string(), "No_Such_Queue"); }).rfind("lp failed with code 1: ", 0), 0u);
}

// WhatsApp delivery against a real HTTP server on 127.0.0.1: configuration, phone numbers,
// the six upload parts, retries and their limits, reply parsing, the stored outcome, hostile
// replies, stopping, and the temporary PDF that never stays behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/db.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "support/http_test_server.h"
#include "support/whatsapp_timing.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/documents/whatsapp.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace {

namespace fs = std::filesystem;
namespace wa = utils::whatsapp;
using test_support::ScriptedReply;
using namespace std::chrono_literals;

using test_support::EnvGuard;

// The four delivery columns of one invoice. A NULL column becomes an empty optional, so the tests
// can tell "nothing was stored" from an empty text.
struct Outcome {
    std::optional<std::string> status, id, sent_at, last_error;
};

// Each test has a database with one business and one invoice, a local HTTP server playing the
// gateway, and a temporary folder of its own. A test scripts the server's replies, sends, and then
// compares three things: the result handed to the caller, the columns stored with the invoice, and
// the requests the server received.
class WhatsappTest : public test_support::DbTest {
protected:
    void SetUp() override {
        // The base class goes first, because the seeding below needs its database.
        DbTest::SetUp();
        // Temporary PDFs and browser profiles go to a folder of this test, to be checked.
        tmp_env_ = std::make_unique<EnvGuard>("TMPDIR", tmp_.path().string());
        // Both variables are cleared so that settings of the machine running the tests cannot
        // change the configuration; single tests set them again for a short scope.
        url_env_ = std::make_unique<EnvGuard>("WHATSAPP_SERVER_URL", std::nullopt);
        cc_env_ = std::make_unique<EnvGuard>("WHATSAPP_DEFAULT_COUNTRY_CODE", std::nullopt);
        business_ = test_support::seed_business(
            {.name = "Asha Traders", .address = "MG Road", .phone = "9845012345", .gstin = "29ABCDE1234F1Z5", .state = "Karnataka"});
        invoice_ = invoice("Ravi Kumar");
        // The name differs in case from the invoice's customer and the phone has a leading 0 and a
        // space, so looking up this party exercises both the name match and the number clean-up.
        test_support::seed_party({.name = "ravi KUMAR", .phone = "098765 43210"});
        use_server();
    }
    void TearDown() override {
        // The timing and the packaged settings path are shared by the whole process, so they are
        // set back here even when a test has stopped early on a failed ASSERT.
        wa::set_timing(wa::Timing{});
        utils::set_packaged_settings_path_for_tests(std::nullopt);
    }

    // A line of 2 x 50 with 10 % discount and 18 % GST: 90.00 + 16.20 = 106.20.
    std::int64_t invoice(const std::string& customer) {
        db::Connection c = db::get_connection();
        db::Transaction t(c);
        const std::int64_t id = db::create_invoice_header(c, business_, customer, "Jayanagar", "2025-03-01", "PAID",
                                                          std::nullopt, std::nullopt, std::nullopt, 1);
        // Product names are unique per business: later invoices reuse the product.
        const auto known = c.query_one("SELECT id FROM products_services WHERE business_id = ? AND name = ?",
                                       {business_, std::string("Basmati Rice 5 kg")});
        const std::int64_t p = known ? (*known)[0].to_int()
                                     : db::add_product(c, business_, "Basmati Rice 5 kg", "", 0, 50, std::nullopt,
                                                       18, "PRODUCT", std::string("RICE5"));
        db::add_invoice_item(c, id, p, 2, 50, 10);
        // The number is assigned in the same transaction as the lines, so a committed invoice
        // already has it when the upload needs it.
        db::assign_invoice_number(c, id);
        t.commit();
        return id;
    }
    // Stores the test server's address as the user's setting, which takes precedence over the
    // environment and the packaged defaults.
    void use_server() {
        utils::update_settings([&](utils::Json& s) { s["whatsapp_server_url"] = server_.url().toStdString(); });
    }
    Outcome outcome(std::int64_t id) {
        db::Connection c = db::get_connection();
        // Expects the invoice to exist; the tests pass ids that were created before.
        const db::Row r = *c.query_one(
            "SELECT whatsapp_status, whatsapp_id, whatsapp_sent_at, whatsapp_last_error FROM invoices WHERE id = ?",
            {id});
        return {r[0].opt_text(), r[1].opt_text(), r[2].opt_text(), r[3].opt_text()};
    }
    // PDF files left in the temporary folder.
    std::vector<std::string> leftover_pdfs() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp_.path()))
            if (e.path().extension() == ".pdf") out.push_back(e.path().filename().string());
        return out;
    }
    // The number is given outright, so a send does not depend on the party lookup, which has a
    // test of its own.
    wa::SendResult send(std::int64_t id) { return wa::send_invoice_pdf(id, "919876543210"); }

    test_support::TempDir tmp_;
    std::unique_ptr<EnvGuard> tmp_env_, url_env_, cc_env_;
    test_support::FastWhatsappTiming fast_timing_;
    test_support::HttpTestServer server_;
    std::int64_t business_ = 0, invoice_ = 0;
};

}  // namespace

// Everything but digits goes first. A leading 00 is dropped, and so is the single 0 in front of a
// full number; then exactly ten digits get the country code. So "098765 43210" loses its 0, leaves
// ten digits and becomes 919876543210, while the short "0123" keeps its 0 and gets no code.
TEST(WhatsappPhone, NormalisationRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"+91 98765 43210", "919876543210"},
        {"098765 43210", "919876543210"},
        {"0091 9876543210", "919876543210"},
        {"9876543210", "919876543210"},
        {"(987) 654-3210", "919876543210"},
        {"098765432101", "98765432101"},  // 12 digits: the 0 goes, 11 remain, no country code
        {"0123", "0123"},
        {"12345", "12345"},
        {"", ""},
        {"no digits", ""},
        {"00", ""},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(wa::normalize_phone(raw), want) << raw;
    EXPECT_EQ(wa::normalize_phone("9876543210", "44"), "449876543210");
    // The country code is reduced to its digits as well, so the plus sign does not end up in the
    // number.
    EXPECT_EQ(wa::normalize_phone("9876543210", "+1"), "19876543210");
}

// Spaces, quotes and case are ignored, and an empty status counts as SENT because the gateway
// accepted the request. A word that is not known is kept in upper case instead of being treated as
// a failure.
TEST(WhatsappReply, StatusNormalisation) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "SENT"},          {"sent", "SENT"},       {" Delivered ", "SENT"},  {"success", "SENT"},
        {"accepted", "PENDING"}, {"Pending", "PENDING"}, {"queued", "PENDING"}, {"\"QUEUED\"", "PENDING"},
        {"failed", "FAILED"},  {"Error", "FAILED"},    {"rejected", "FAILED"}, {"Read", "READ"},
        {"\"\"", "SENT"},      {"played back", "PLAYED BACK"},
    };
    for (const auto& [reply, stored] : cases) EXPECT_EQ(wa::normalize_reply_status(reply), stored) << reply;
}

// Checks the built-in limits on a fresh object, since the fixture's tests run with others. The
// limit for a whole attempt must not be below the transfer timeout, or it would cut off slow but
// permitted replies first.
TEST(WhatsappTiming, AttemptLimitsAndRetryWaits) {
    const wa::Timing t;
    EXPECT_EQ(t.transfer_timeout, 30s);
    EXPECT_EQ(t.first_retry_wait, 1500ms);
    EXPECT_EQ(t.second_retry_wait, 3000ms);
    EXPECT_GE(t.attempt_limit, t.transfer_timeout);
}

TEST_F(WhatsappTest, ConfigurationFromSettingsEnvironmentAndPackagedDefaults) {
    // Stored address and country code.
    utils::update_settings([](utils::Json& s) {
        // The surrounding spaces and the plus sign must not survive into the configuration.
        s["whatsapp_server_url"] = " http://gw.local/send ";
        s["whatsapp_default_country_code"] = "+44";
    });
    auto [config, error] = wa::get_whatsapp_config();
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->server_url, "http://gw.local/send");
    EXPECT_EQ(config->default_country_code, "44");

    // Nothing stored: the environment, which is then remembered.
    utils::update_settings([](utils::Json& s) { s = utils::Json::object(); });
    {
        EnvGuard url("WHATSAPP_SERVER_URL", "http://env.local/upload");
        EnvGuard cc("WHATSAPP_DEFAULT_COUNTRY_CODE", "971");
        std::tie(config, error) = wa::get_whatsapp_config();
        ASSERT_TRUE(config);
        EXPECT_EQ(config->server_url, "http://env.local/upload");
        EXPECT_EQ(config->default_country_code, "971");
    }
    // Read after the environment variable is out of scope, so the address can only come from the
    // settings file. Because it was remembered there, the settings have to be wiped again before
    // the packaged defaults can be tested.
    EXPECT_EQ(utils::read_settings().value("whatsapp_server_url", ""), "http://env.local/upload");

    // Nothing stored, no environment: the packaged defaults.
    utils::update_settings([](utils::Json& s) { s = utils::Json::object(); });
    const fs::path packaged = tmp_.path() / "packaged.json";
    std::ofstream(packaged) << R"({"whatsapp_server_url": "http://packaged/upload", "whatsapp_default_country_code": ""})";
    utils::set_packaged_settings_path_for_tests(packaged);
    std::tie(config, error) = wa::get_whatsapp_config();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->server_url, "http://packaged/upload");
    // The packaged country code is blank, so the value falls back to 91.
    EXPECT_EQ(config->default_country_code, "91");
}

TEST_F(WhatsappTest, NoServerAddressStoresNothing) {
    utils::update_settings([](utils::Json& s) { s = utils::Json::object(); });
    const fs::path packaged = tmp_.path() / "packaged.json";
    // An explicit packaged file with a blank address closes the last source; without it the real
    // packaged defaults might supply one.
    std::ofstream(packaged) << R"({"whatsapp_server_url": "", "whatsapp_default_country_code": "91"})";
    utils::set_packaged_settings_path_for_tests(packaged);

    const auto [config, error] = wa::get_whatsapp_config();
    EXPECT_FALSE(config);
    EXPECT_EQ(error, "Missing WhatsApp server URL. Set it in Settings.");
    const wa::SendResult r = send(invoice_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Missing WhatsApp server URL. Set it in Settings.");
    const Outcome o = outcome(invoice_);
    // A missing address is a matter of setup and not a failed delivery, so the invoice keeps four
    // empty columns, no request goes out and no PDF is left.
    EXPECT_FALSE(o.status || o.id || o.sent_at || o.last_error);
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_TRUE(leftover_pdfs().empty());
}

TEST_F(WhatsappTest, CustomerPhoneComesFromTheParties) {
    EXPECT_EQ(wa::get_customer_phone_for_invoice(invoice_), "919876543210");
    EXPECT_EQ(wa::get_customer_phone_for_invoice(invoice_, "44"), "449876543210");
    // A vendor of that name does not count; a customer without a phone gives none.
    test_support::seed_party({.type = "VENDOR", .name = "Meena Stores", .phone = "9123456789"});
    EXPECT_EQ(wa::get_customer_phone_for_invoice(invoice("Meena Stores")), "");
    test_support::seed_party({.name = "No Phone"});
    EXPECT_EQ(wa::get_customer_phone_for_invoice(invoice("No Phone")), "");
    EXPECT_EQ(wa::get_customer_phone_for_invoice(invoice("Nobody Known")), "");
    // A customer name of spaces counts as no name and must not match some party.
    EXPECT_EQ(wa::get_customer_phone_for_invoice(invoice("  ")), "");
}

// Checks one successful send from end to end: the form as the gateway receives it, and then what
// is stored with the invoice.
TEST_F(WhatsappTest, UploadCarriesThePdfAndFiveFormFields) {
    server_.script({ScriptedReply::json(200, R"({"status": "sent", "whatsapp_id": "wamid.HBgM1"})")});
    const wa::SendResult r = send(invoice_);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/api/send-invoice");
    EXPECT_TRUE(req.header("content-type").startsWith("multipart/form-data")) << req.header("content-type").toStdString();
    // The count has to stop the test when it is wrong, since the loop below reads the parts by
    // index. The order of the parts is fixed too.
    ASSERT_EQ(req.parts.size(), 6u);
    const std::vector<QByteArray> names = {"file", "phone", "invoice_id", "invoice_value", "business_name", "invoice_no"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(req.parts[i].name, names[i]);

    const auto* file = req.part("file");
    EXPECT_EQ(file->content_type, "application/pdf");
    EXPECT_TRUE(file->data.startsWith("%PDF-"));
    // The invoice id is part of the file name, followed by a varying piece, so uploads of
    // different invoices can be told apart.
    EXPECT_TRUE(QRegularExpression(QString("^quillmar-invoice-%1-.+\\.pdf$").arg(invoice_))
                    .match(QString::fromUtf8(file->file_name))
                    .hasMatch())
        << file->file_name.toStdString();
    EXPECT_EQ(req.part("phone")->data, "919876543210");
    EXPECT_EQ(req.part("invoice_id")->data, QByteArray::number(qlonglong(invoice_)));
    // The grand total with two decimals and neither currency sign nor grouping: 90.00 after
    // discount plus 16.20 GST.
    EXPECT_EQ(req.part("invoice_value")->data, "106.20");
    EXPECT_EQ(req.part("business_name")->data, "Asha Traders");
    // The invoice's number as its documents show it; the id stays the key.
    const std::string number =
        db::fetch_invoice_header(invoice_).value()[db::invoice_header_col::INVOICE_NUMBER].to_text();
    // Makes the next check meaningful: with number and id equal, sending the id in place of the
    // number would pass.
    EXPECT_NE(number, std::to_string(invoice_));
    EXPECT_EQ(req.part("invoice_no")->data.toStdString(), "Invoice-" + number);

    const Outcome o = outcome(invoice_);
    EXPECT_EQ(o.status, "SENT");
    EXPECT_EQ(o.id, "wamid.HBgM1");
    ASSERT_TRUE(o.sent_at);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)").match(QString::fromStdString(*o.sent_at)).hasMatch());
    // A successful send leaves the error column NULL, not an empty text.
    EXPECT_FALSE(o.last_error);
    EXPECT_TRUE(leftover_pdfs().empty());
}

// Given fields take the place of the whole default set and are not merged with it. Three parts
// arrive, the file and the two given ones, and the phone is among them only because the caller
// listed it.
TEST_F(WhatsappTest, GivenFormFieldsReplaceTheInvoiceFields) {
    const wa::FormFields fields = {{"phone", "15550001111"}, {"note", "bulk"}};
    EXPECT_TRUE(wa::send_invoice_pdf(invoice_, "15550001111", fields).ok);
    const auto req = server_.requests().at(0);
    ASSERT_EQ(req.parts.size(), 3u);
    EXPECT_EQ(req.parts[0].name, "file");
    EXPECT_EQ(req.part("phone")->data, "15550001111");
    EXPECT_EQ(req.part("note")->data, "bulk");
}

// A table of gateway replies with the number of attempts and the stored outcome. The statuses 408,
// 429, 500 and 503 and a dropped connection are tried again, up to three attempts. A 400, a
// redirect or a 200 with an unusable body ends the send at once, because the gateway has given its
// answer.
TEST_F(WhatsappTest, GatewayRepliesAndRetries) {
    const ScriptedReply ok = ScriptedReply::json(200, R"({"status": "delivered", "whatsapp_id": "ok-1"})");
    struct Case {
        const char* what;
        std::vector<ScriptedReply> replies;
        std::size_t attempts;
        bool ok;
        std::optional<std::string> status, id, last_error;
    };
    // Where a single attempt is expected after a bad reply, a success is queued behind it, so an
    // unwanted retry would turn the case into SENT and be noticed. A list with one reply answers
    // the later attempts as well, as in "503 throughout". From an array the first object counts.
    const std::vector<Case> cases = {
        {"object", {ScriptedReply::json(200, R"({"status":"Read","whatsapp_id":"r-1","extra":[1]})")}, 1, true, "READ", "r-1", {}},
        {"array", {ScriptedReply::json(201, R"([{"status":"queued","whatsapp_id":"q-1"},{"status":"x"}])")}, 1, true, "PENDING", "q-1", {}},
        {"empty array", {ScriptedReply::json(200, "[]")}, 1, true, "SENT", {}, {}},
        {"numeric id", {ScriptedReply::json(200, R"({"whatsapp_id": 12345})")}, 1, true, "SENT", "12345", {}},
        {"failed status", {ScriptedReply::json(200, R"({"status":"failed","whatsapp_id":"f-1"})")}, 1, false, "FAILED", "f-1", "Gateway reported FAILED"},
        {"503 then 503 then success", {ScriptedReply::json(503, "busy"), ScriptedReply::json(503, ""), ok}, 3, true, "SENT", "ok-1", {}},
        {"503 throughout", {ScriptedReply::json(503, "{}")}, 3, false, "FAILED", {}, "Server error"},
        {"500 then success", {ScriptedReply::json(500, ""), ok}, 2, true, "SENT", "ok-1", {}},
        {"408 then success", {ScriptedReply::json(408, ""), ok}, 2, true, "SENT", "ok-1", {}},
        {"400", {ScriptedReply::json(400, R"({"error":"bad phone"})"), ok}, 1, false, "FAILED", {}, "Server error"},
        {"429 three times", {ScriptedReply::json(429, "slow down")}, 3, false, "FAILED", {}, "Server error"},
        {"redirect", {ScriptedReply::json(302, ""), ok}, 1, false, "FAILED", {}, "Server error"},
        {"not JSON", {ScriptedReply::json(200, "<html>OK</html>"), ok}, 1, false, "FAILED", {}, "Invalid response from server."},
        {"JSON text", {ScriptedReply::json(200, R"("sent")"), ok}, 1, false, "FAILED", {}, "Invalid response from server."},
        {"array of numbers", {ScriptedReply::json(200, "[1, 2]"), ok}, 1, false, "FAILED", {}, "Invalid response from server."},
        {"empty body", {ScriptedReply::json(200, ""), ok}, 1, false, "FAILED", {}, "Invalid response from server."},
        {"closed without reply", {ScriptedReply::closed()}, 3, false, "FAILED", {}, "Network error"},
        {"closed, then success", {ScriptedReply::closed(), ok}, 2, true, "SENT", "ok-1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh invoice, so the columns cannot hold values from the case before.
        const std::int64_t id = invoice("Ravi Kumar");
        server_.script(c.replies);
        // The server counts over the whole test, so the attempts of one case are the difference.
        const std::size_t before = server_.request_count();
        const wa::SendResult r = send(id);
        EXPECT_EQ(server_.request_count() - before, c.attempts);
        EXPECT_EQ(r.ok, c.ok);
        // The user sees one general sentence whatever went wrong; the cause is kept in the
        // last_error column, checked below.
        EXPECT_EQ(r.message, c.ok ? "" : "Failed to send WhatsApp message. Please try again.");
        const Outcome o = outcome(id);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.id, c.id);
        // The time is stored for failures as well, so it marks the last try and not a delivery.
        EXPECT_TRUE(o.sent_at);
        EXPECT_EQ(o.last_error, c.last_error);
        EXPECT_TRUE(leftover_pdfs().empty());
    }
}

TEST_F(WhatsappTest, ReplySlowerThanTheTimeLimitIsANetworkError) {
    wa::Timing t = wa::timing();
    // Only the transfer timeout is shortened; the retry waits stay as the fixture set them. The
    // reply would be a success after 5 seconds, so a FAILED outcome proves that the send did not
    // wait for it.
    t.transfer_timeout = 300ms;
    wa::set_timing(t);
    ScriptedReply late = ScriptedReply::json(200, R"({"status":"sent"})");
    late.delay_ms = 5000;
    server_.script({late});
    const wa::SendResult r = send(invoice_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(server_.request_count(), 3u);
    const Outcome o = outcome(invoice_);
    EXPECT_EQ(o.status, "FAILED");
    EXPECT_EQ(o.last_error, "Network error");
}

TEST_F(WhatsappTest, HostileRepliesEndTheSendWithoutHarm) {
    wa::Timing t = wa::timing();
    // The silence limit is longer than the limit for the whole attempt. A reply that keeps
    // trickling never reaches the first, so the second has to end it.
    t.transfer_timeout = 2s;
    t.attempt_limit = 1500ms;
    wa::set_timing(t);
    ScriptedReply huge = ScriptedReply::json(200, "{\"status\":\"");
    // The shift gives 64 MiB of filler. The reply has status 200, so giving up on its size counts
    // as an invalid answer and is not tried again.
    huge.filler_bytes = 64 << 20;
    ScriptedReply endless = ScriptedReply::json(200, "[");
    endless.endless = true;
    ScriptedReply drip = ScriptedReply::json(200, "{");
    // Data keeps coming at 100 ms intervals, well inside the 2 s of permitted silence. The attempt
    // therefore ends after 1.5 s as a network error, which is tried again.
    drip.drip_ms = 100;
    ScriptedReply huge_error = ScriptedReply::json(503, "");
    // The size of an error body must not change how its status is treated: a 503 is still repeated
    // up to three attempts.
    huge_error.filler_bytes = 8 << 20;
    ScriptedReply garbage;
    // The length is passed explicitly because the first byte is zero, which would otherwise end
    // the text before it began.
    garbage.raw = QByteArray("\x00\xff garbage\r\n\r\n{}", 17);
    // Both values are valid JSON but far too long for their columns. The unknown status counts as
    // delivered and is stored cut to 200 characters, as is the id.
    const QByteArray long_status = "{\"status\":\"" + QByteArray(300000, 'Z') + "\",\"whatsapp_id\":\"" +
                                   QByteArray(5000, '7') + "\"}";
    // The brackets are balanced, 200,000 deep. A parser that calls itself for each level could run
    // out of stack, so this reply has to be refused as invalid without ending the process.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');

    struct Case {
        const char* what;
        ScriptedReply reply;
        std::size_t attempts;
        std::optional<std::string> status, last_error;
    };
    const std::vector<Case> cases = {
        {"64 MB body", huge, 1, "FAILED", "Invalid response from server."},
        {"endless body", endless, 1, "FAILED", "Invalid response from server."},
        {"trickling body", drip, 3, "FAILED", "Network error"},
        {"huge error body", huge_error, 3, "FAILED", "Server error"},
        {"not HTTP", garbage, 3, "FAILED", "Network error"},
        {"deeply nested", ScriptedReply::json(200, deep), 1, "FAILED", "Invalid response from server."},
        {"long status", ScriptedReply::json(200, long_status), 1, std::string(200, 'Z'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t id = invoice("Ravi Kumar");
        server_.script({c.reply});
        const std::size_t before = server_.request_count();
        const wa::SendResult r = send(id);
        EXPECT_EQ(server_.request_count() - before, c.attempts);
        // In this table a case without an expected error is a success, so no separate flag is
        // needed.
        EXPECT_EQ(r.ok, !c.last_error);
        const Outcome o = outcome(id);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.last_error, c.last_error);
        if (o.id) {
            // Of these replies only the long status one carries an id: its 5,000 digits must
            // arrive as 200.
            EXPECT_EQ(o.id->size(), 200u);
        }
        EXPECT_TRUE(leftover_pdfs().empty());
    }
}

// Three refusals that come before any network traffic: a blank phone number, an unknown invoice
// and a PDF that cannot be made. None may touch the invoice's columns.
TEST_F(WhatsappTest, RefusalsBeforeTheUploadLeaveNoTrace) {
    EXPECT_EQ(wa::send_invoice_pdf(invoice_, "  ").message, "Missing recipient phone number.");
    EXPECT_EQ(wa::send_invoice_pdf(999999, "919876543210").message, "Invoice not found");
    {
        // A PDF that cannot be made: half-page printing with no browser anywhere.
        fs::create_directories(tmp_.path() / "empty-bin");
        // PATH leads to an empty folder and the configured browser does not exist, so no Chromium
        // can be found. Half-page printing cannot do without one, and its error text must reach
        // the caller instead of the general sentence.
        EnvGuard path("PATH", (tmp_.path() / "empty-bin").string());
        EnvGuard chromium("QUILLMAR_CHROMIUM", (tmp_.path() / "no-chromium").string());
        utils::set_half_page_print(true);
        const wa::SendResult r = send(invoice_);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message.rfind("Half-page (A5) printing needs the headless Chromium engine", 0), 0u) << r.message;
    }
    EXPECT_FALSE(outcome(invoice_).status);
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_TRUE(leftover_pdfs().empty());
}

// A stop after the upload has reached the gateway ends the send with one request made, and it is
// stored as FAILED with "Stopped", because the message may already be on its way.
TEST_F(WhatsappTest, StopEndsTheSend) {
    // Real limits: 30 s of silence, waits of 1.5 s and 3 s. The stop comes once the gateway has
    // the first upload: during the wait after a 503, or while the gateway keeps its answer.
    wa::set_timing(wa::Timing{});
    ScriptedReply never = ScriptedReply::json(200, "{}");
    // Ten minutes, far beyond the real limits, so only the stop can end this case quickly.
    never.delay_ms = 600000;
    const std::pair<const char*, ScriptedReply> cases[] = {{"between attempts", ScriptedReply::json(503, "")},
                                                           {"unanswered upload", never}};
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        const std::int64_t id = invoice("Ravi Kumar");
        server_.script({reply});
        // Taken before the worker starts; the wait below watches this count to learn that the
        // upload has arrived. Stopping sooner could hit the PDF step, which stores nothing.
        const std::size_t before = server_.request_count();
        std::stop_source stop;
        wa::SendResult result;
        std::thread worker([&] { result = wa::send_invoice_pdf(id, "919876543210", std::nullopt, stop.get_token()); });
        while (server_.request_count() == before) std::this_thread::sleep_for(10ms);
        stop.request_stop();
        // The worker writes the result variable, so it may be read only after the join.
        worker.join();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "Sending was stopped.");
        EXPECT_EQ(server_.request_count() - before, 1u);
        const Outcome o = outcome(id);
        EXPECT_EQ(o.status, "FAILED");
        EXPECT_EQ(o.last_error, "Stopped");
        EXPECT_TRUE(leftover_pdfs().empty());
    }
}

// The counterpart to a stop during the upload: nothing has left the machine yet, so the invoice
// must look as if no send had been tried.
TEST_F(WhatsappTest, StopWhileThePdfIsMadeStoresNothing) {
    // A browser that never opens its DevTools port: the send waits in the PDF step.
    const fs::path started = tmp_.path() / "browser-started";
    const fs::path hang = tmp_.path() / "hang";
    // The script creates the marker file before it hangs, so the test knows that the PDF step has
    // begun. With exec the sleep replaces the shell, and ending the started process ends the sleep
    // too.
    std::ofstream(hang) << "#!/bin/sh\n/usr/bin/touch '" << started.string() << "'\nexec /bin/sleep 600\n";
    fs::permissions(hang, fs::perms::owner_all);
    EnvGuard chromium("QUILLMAR_CHROMIUM", hang.string());
    std::stop_source stop;
    wa::SendResult result;
    std::thread worker([&] { result = wa::send_invoice_pdf(invoice_, "919876543210", std::nullopt, stop.get_token()); });
    while (!fs::exists(started)) std::this_thread::sleep_for(10ms);
    stop.request_stop();
    worker.join();
    EXPECT_EQ(result.message, "Sending was stopped.");
    const Outcome o = outcome(invoice_);
    EXPECT_FALSE(o.status || o.id || o.sent_at || o.last_error);
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_TRUE(leftover_pdfs().empty());
}

// Three sends run side by side, each with its own invoice, PDF and database work, and share the
// configuration and the server.
TEST_F(WhatsappTest, SendsOnSeveralWorkersAtOnce) {
    server_.script({ScriptedReply::json(200, R"({"status":"sent","whatsapp_id":"w"})")});
    // The invoices are created here, before the threads start, so the workers do nothing but send.
    const std::int64_t ids[] = {invoice_, invoice("Ravi Kumar"), invoice("Ravi Kumar")};
    wa::SendResult results[3];
    std::vector<std::thread> workers;
    // The index is captured by value because the loop changes it while the threads run. Each
    // worker writes to its own slot, so the results need no lock and are read after the joins.
    for (int i = 0; i < 3; ++i) workers.emplace_back([&, i] { results[i] = send(ids[i]); });
    for (auto& w : workers) w.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(results[i].ok) << results[i].message;
        EXPECT_EQ(outcome(ids[i]).status, "SENT");
    }
    // Exactly three requests for three invoices: running together must not cause a retry or a lost
    // upload.
    EXPECT_EQ(server_.request_count(), 3u);
    EXPECT_TRUE(leftover_pdfs().empty());
}

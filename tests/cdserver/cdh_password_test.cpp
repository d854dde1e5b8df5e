// The CD-server password query against a simulated CD server, with a scripted user: which
// passwords are checked in which order and as what, when the dialog and the retry question show,
// what is kept afterwards, and how refusals, cancels and communication errors end the query.
#include "cdh_password.h"
#include "cdh_test_support.h"

#include "form1.h"
#include "msgbox.h"
#include "password.h"

#include "vcl/application.h"
#include "vcl/testing/scripted_responder.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using cdhtest::ClientTest;

// Set in a record's capabilities, this bit makes the decision table expect a mirror or share query
// to end after the administrator check, with the administrator password kept as the mirror or
// third password.
constexpr std::uint32_t kAdminOpensAll = 1u << 0;   // capability flags bit 0
// With this bit set, the decision table expects an accepted kept mirror password to end a mirror
// query even though the administrator check was refused.
constexpr std::uint32_t kMirrorSuffices = 1u << 29; // capability flags bit 29

// One password check the server received: kind, argument and the text whose digest it carried.
struct Sent {
    // 0 for the administrator password, 1 for the mirror password, 2 for a share folder, as the
    // decision table groups its cases.
    int kind;
    // The group id (7 or 9) for a share-folder check, 0 for the other kinds.
    int argument;
    // The candidate text whose digest matched, or "?" when none did, so an unexpected text fails
    // the comparison.
    std::string password;
};

// What the user meets, in order.
enum class Act { Type, Cancel, RetryYes, RetryNo };
// The text is read only for Act::Type; the other acts leave it empty.
struct Step {
    Act act;
    std::string text; // the typed password
};

// Group 7 shares the administrator password so that one case is accepted on the group check with
// the kept administrator password, while group 9 at index 1 needs its own password.
cdsim::ServerConfig Tables() {
    cdsim::ServerConfig c;
    c.adminPassword = "admin1";
    c.mirrorPassword = "mirror2";
    c.groupPasswords[7] = "admin1"; // group "sales" shares the administrator password
    c.groupPasswords[9] = "share3"; // group "docs"
    // Matches the two entries of the group list below.
    c.status.groupCount = 2;
    c.groups = {{"sales", 7, 1, 0}, {"docs", 9, 1, 0}};
    return c;
}

class PasswordQueryTest : public ClientTest {
protected:
    // ClientTest::SetUp must run first because it picks the ports that StartServer gives the
    // server.
    void SetUp() override {
        ClientTest::SetUp();
        // The last argument 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app_ = std::make_unique<vcl::TApplication>();
        // Language 0 gives the English texts the scripts compare; TearDown puts the saved index
        // back.
        savedLanguage_ = LanguageIndex;
        LanguageIndex = 0;
        // The query and the scripted responder reach both dialogs through these globals.
        vcl::Application->CreateForm(Form_Password);
        vcl::Application->CreateForm(Form1);
        server = StartServer(Tables());
    }
    // Runs in the reverse order of SetUp: the server stops first, the forms go before the
    // application, and ClientTest's own clean-up comes last.
    void TearDown() override {
        server.reset();
        delete Form_Password;
        delete Form1;
        Form1 = nullptr;
        LanguageIndex = savedLanguage_;
        app_.reset();
        ClientTest::TearDown();
    }

    // A record of the simulated server with its group list loaded and the given kept passwords.
    std::unique_ptr<TCdhSvr> Record(std::uint32_t capabilities, const char* admin,
                                    const char* mirror) {
        // Address 2 matches the server that SetUp started, so the record's requests reach it.
        auto record = RecordFor(2);
        // The dialog caption and the retry question both begin with this name.
        std::strcpy(record->Name, "TOWER");
        record->Capabilities = capabilities;
        std::strcpy(record->Password, admin);
        std::strcpy(record->SecondPassword, mirror);
        // Loads the group list so that a share query can turn a group index into its id (index 0
        // gives 7, index 1 gives 9); a failure is recorded but the record is still returned.
        EXPECT_EQ(CdhNetClass().RefreshGroupList(record.get()), kCdhfOk);
        return record;
    }

    // The password checks (command 19) the server received, decoded.
    std::vector<Sent> Checks() const {
        // Each password payload holds a 16-bit kind at byte 0, a 16-bit argument at byte 2 and a
        // 16-byte digest from byte 4.
        std::vector<Sent> out;
        for (const cdsim::Request& r : server->requests()) {
            if (r.command != cdsim::kPassword) continue;
            EXPECT_EQ(r.payload.size(), cdsim::kPasswordBlockSize);
            // A payload of the wrong size is skipped after being reported, so the decoding never
            // reads past its end.
            if (r.payload.size() != cdsim::kPasswordBlockSize) continue;
            out.push_back({cdsim::GetU16(r.payload.data()), cdsim::GetU16(r.payload.data() + 2),
                           DigestedText(r.payload.data() + 4)});
        }
        return out;
    }

    // The text among those a test uses whose digest this is, or "?".
    std::string DigestedText(const std::uint8_t* digest) const {
        // Returns the first candidate whose digest matches, so the list order decides between
        // candidates with equal digests.
        for (const std::string& text : candidates)
            if (cdsim::PasswordDigest(text) == Digest(digest)) return text;
        return "?";
    }
    // Copies exactly 16 bytes, so p must point at a whole digest, here inside a full-size password
    // payload.
    static std::array<std::uint8_t, 16> Digest(const std::uint8_t* p) {
        std::array<std::uint8_t, 16> d{};
        std::memcpy(d.data(), p, d.size());
        return d;
    }

    // Scripts the user's steps; the dialog's and the question's texts are checked on the way.
    void Script(vcl::testing::ScriptedResponder& responder, const std::vector<Step>& steps,
                const std::string& caption, const std::string& prompt,
                const std::string& question) {
        // Queues one expected modal form per step, in order; the lambdas capture by value because
        // they run during the query, after Script has returned and a temporary steps list may be
        // gone.
        for (const Step& step : steps) {
            switch (step.act) {
            case Act::Type:
            case Act::Cancel:
                responder.ExpectModal("Form_Password", [=](vcl::TForm& form) {
                    auto& dialog = dynamic_cast<TForm_Password&>(form);
                    EXPECT_EQ(dialog.GetCaption(), caption);
                    EXPECT_EQ(dialog.Label_Prompt->GetCaption(), prompt);
                    // The field must be empty each time the dialog opens, so a retry never shows
                    // the previously typed text.
                    EXPECT_EQ(dialog.Edit_Password->GetText(), "");
                    // Cancel closes the dialog without typing anything.
                    if (step.act == Act::Cancel) return dialog.Button_Cancel->Click();
                    dialog.Edit_Password->SetText(step.text);
                    dialog.Button_Ok->Click();
                });
                break;
            case Act::RetryYes:
            case Act::RetryNo:
                responder.ExpectModal("Form1", [=](vcl::TForm& form) {
                    auto& box = dynamic_cast<TForm1&>(form);
                    // The retry question appears as an error box offering Yes (Button2) and No
                    // (Button4).
                    EXPECT_EQ(box.GetCaption(), "Error");
                    EXPECT_EQ(box.Label1->GetCaption(), question);
                    EXPECT_TRUE(box.Button2->GetVisible()); // Yes
                    EXPECT_TRUE(box.Button4->GetVisible()); // No
                    (step.act == Act::RetryYes ? box.Button2 : box.Button4)->Click();
                });
                break;
            }
        }
    }

    std::unique_ptr<cdsim::Server> server;
    // Digests are of upper-cased texts: lower-case candidates name them all.
    std::vector<std::string> candidates = {"",        "old",    "nope", "admin1",
                                           "mirror2", "share3", "wrong"};

private:
    std::unique_ptr<vcl::TApplication> app_;
    int savedLanguage_ = 0;
};

// A size mismatch ends only this helper through ASSERT, skipping the element comparisons while the
// calling test goes on.
void ExpectChecks(const std::vector<Sent>& got, const std::vector<Sent>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("check " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].argument, want[i].argument);
        EXPECT_EQ(got[i].password, want[i].password);
    }
}

Step Type(const char* text) {
    return {Act::Type, text};
}
// Shared steps whose text is never read.
const Step kCancel{Act::Cancel, ""};
const Step kRetry{Act::RetryYes, ""};
const Step kGiveUp{Act::RetryNo, ""};

// All cases use one server and one fixture; each case takes a new record and looks only at the
// checks sent after its own start.
TEST_F(PasswordQueryTest, DecisionTable) {
    // keptAdmin and keptMirror go into the record's Password and SecondPassword before the query.
    struct Query {
        int kind;
        int group; // index into the group list: 0 sales (id 7), 1 docs (id 9)
        std::uint32_t capabilities;
        const char* keptAdmin;
        const char* keptMirror;
    };
    // A case with {} checks neither field.
    struct Kept {
        const char* mirror; // null: not checked
        const char* third;
    };
    // checks lists the password requests expected in order, each as kind, argument and candidate
    // text.
    struct Case {
        const char* what;
        Query query;
        std::vector<Step> steps;
        bool result;
        std::vector<Sent> checks;
        Kept after;
    };
    // For example, in "wrong, try again, right" the empty kept password is checked first, "nope"
    // is refused, Yes reopens the dialog, and "ADMIN1" is checked as admin1 because digests are
    // taken of upper-cased text, so the query returns true.
    const Case cases[] = {
        // Administrator password.
        {"kept administrator password accepted",
         {0, 0, 0, "ADMIN1", ""},
         {},
         true,
         {{0, 0, "admin1"}},
         {}},
        {"kept refused, the typed one accepted",
         {0, 0, 0, "OLD", ""},
         {Type("admin1")},
         true,
         {{0, 0, "old"}, {0, 0, "admin1"}},
         {}},
        {"prompt cancelled", {0, 0, 0, "", ""}, {kCancel}, false, {{0, 0, ""}}, {}},
        {"wrong, try again, right",
         {0, 0, 0, "", ""},
         {Type("nope"), kRetry, Type("ADMIN1")},
         true,
         {{0, 0, ""}, {0, 0, "nope"}, {0, 0, "admin1"}},
         {}},
        {"wrong, no retry",
         {0, 0, 0, "", ""},
         {Type("nope"), kGiveUp},
         false,
         {{0, 0, ""}, {0, 0, "nope"}},
         {}},

        // Mirror password.
        {"administrator password opens the mirror: never asked",
         {1, 0, kAdminOpensAll, "ADMIN1", ""},
         {},
         true,
         {{0, 0, "admin1"}},
         {"ADMIN1", nullptr}},
        {"administrator and kept mirror accepted",
         {1, 0, 0, "ADMIN1", "MIRROR2"},
         {},
         true,
         {{0, 0, "admin1"}, {1, 0, "mirror2"}},
         {"MIRROR2", nullptr}},
        {"administrator refused, the mirror password suffices here",
         {1, 0, kMirrorSuffices, "OLD", "MIRROR2"},
         {},
         true,
         {{0, 0, "old"}, {1, 0, "mirror2"}},
         {}},
        {"administrator refused, the mirror password is not enough: typed administrator's",
         {1, 0, 0, "OLD", "MIRROR2"},
         {Type("admin1")},
         true,
         {{0, 0, "old"}, {1, 0, "mirror2"}, {0, 0, "admin1"}},
         {"admin1", nullptr}},
        {"both refused: the typed mirror password",
         {1, 0, 0, "OLD", "OLD"},
         {Type("mirror2")},
         true,
         {{0, 0, "old"}, {1, 0, "old"}, {0, 0, "mirror2"}, {1, 0, "mirror2"}},
         {}},
        {"mirror refused: a typed text is checked as mirror password only",
         {1, 0, 0, "ADMIN1", ""},
         {Type("wrong"), kGiveUp},
         false,
         {{0, 0, "admin1"}, {1, 0, ""}, {1, 0, "wrong"}},
         {}},

        // Share-folder password.
        {"administrator password opens the share: never asked",
         {2, 1, kAdminOpensAll, "ADMIN1", ""},
         {},
         true,
         {{0, 0, "admin1"}},
         {nullptr, "ADMIN1"}},
        {"the administrator password is the group's",
         {2, 0, 0, "ADMIN1", ""},
         {},
         true,
         {{0, 0, "admin1"}, {2, 7, "admin1"}},
         {nullptr, "ADMIN1"}},
        {"group refused: the typed group password",
         {2, 1, 0, "ADMIN1", ""},
         {Type("wrong"), kRetry, Type("share3")},
         true,
         {{0, 0, "admin1"}, {2, 9, "admin1"}, {2, 9, "wrong"}, {2, 9, "share3"}},
         {nullptr, "share3"}},
        {"administrator refused: the typed administrator password",
         {2, 1, 0, "OLD", ""},
         {Type("admin1")},
         true,
         {{0, 0, "old"}, {0, 0, "admin1"}},
         {nullptr, "admin1"}},
        {"administrator refused: the group password alone is not enough",
         {2, 1, 0, "OLD", ""},
         {Type("share3"), kGiveUp},
         false,
         {{0, 0, "old"}, {0, 0, "share3"}},
         {nullptr, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Query& q = c.query;
        // Record's group-list request is not a password check, so it never appears among the
        // checks.
        auto record = Record(q.capabilities, q.keptAdmin, q.keptMirror);
        // Counting here leaves out the checks of earlier cases, which share the server.
        const std::size_t before = Checks().size();

        // The administrator query uses the full question; mirror and share queries use the caption
        // followed by one word.
        std::string caption = "TOWER";
        std::string prompt = "Please input administrator password.";
        std::string question = "TOWER : Wrong password, do you want to try again?";
        if (q.kind == 1) {
            prompt = "Please input mirror(administrator) password.";
            question = "TOWER : Mirror";
        } else if (q.kind == 2) {
            // For example, group 1 gives "TOWER\Share Folder\docs", since "\\" is one backslash.
            caption += std::string("\\Share Folder\\") + (q.group == 0 ? "sales" : "docs");
            question = caption + " : Share";
        }
        {
            // The responder exists only for this query, so each case's script serves its own query
            // alone.
            vcl::testing::ScriptedResponder responder;
            Script(responder, c.steps, caption, prompt, question);
            EXPECT_EQ(Form_Password->QueryServerPassword(record.get(), q.kind, q.group), c.result);
        }
        const std::vector<Sent> all = Checks();
        // Compares only the slice of checks sent from `before` onward.
        ExpectChecks(
            std::vector<Sent>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            c.checks);
        if (c.after.mirror) {
            EXPECT_STREQ(record->SecondPassword, c.after.mirror);
        }
        if (c.after.third) {
            EXPECT_STREQ(record->ThirdPassword, c.after.third);
        }
    }
}

// Each case restarts the server with the expected cut text as the administrator password, so the
// query succeeds only if that text is sent.
TEST_F(PasswordQueryTest, TypedPasswordIsCutToFifteenBytesAtACharacterBoundary) {
    struct Case {
        const char* typed;
        const char* checked;
        const char* kept; // upper-cased
    };
    const Case cases[] = {
        {"abcdefghijklmnoXYZ", "abcdefghijklmno", "ABCDEFGHIJKLMNO"}, // 18 characters
        {"abcdefghijklmno", "abcdefghijklmno", "ABCDEFGHIJKLMNO"},
        // Eight two-byte characters: the eighth would end at byte 16, so seven stay.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh configuration for each case, since adminPassword is overwritten.
        cdsim::ServerConfig config = Tables();
        config.adminPassword = c.checked;
        // The old server stops before a new one starts on the same ports at 127.0.0.3.
        server.reset();
        server = StartServer(config, 3);
        // Narrowed so that any other text sent would decode as "?".
        candidates = {"", c.checked};
        // A record without a name or kept password: the caption is empty and the first check
        // carries the empty text.
        auto record = RecordFor(3);
        vcl::testing::ScriptedResponder responder;
        // The question is empty because no retry step is scripted.
        Script(responder, {Type(c.typed)}, "", "Please input administrator password.", "");
        EXPECT_TRUE(Form_Password->QueryServerPassword(record.get(), 0, 0));
        ExpectChecks(Checks(), {{0, 0, ""}, {0, 0, c.checked}});
        // For the two-byte case the kept bytes are expected unchanged by upper-casing.
        EXPECT_STREQ(record->Password, c.kept);
    }
}

// Kinds 3 and -1 lie outside 0 to 2, and group indexes 2 and -1 lie outside the two loaded groups.
TEST_F(PasswordQueryTest, NoQueryForAnUnknownKindAGroupNotLoadedOrNoRecord) {
    // Record sends its own requests, so the count below is taken afterwards.
    auto record = Record(0, "OLD", "");
    const std::size_t requests = server->requests().size();
    vcl::testing::ScriptedResponder responder; // any dialog fails the test
    for (const auto& [kind, group] : {std::pair{3, 0}, {-1, 0}, {2, 2}, {2, -1}}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " group " + std::to_string(group));
        EXPECT_FALSE(Form_Password->QueryServerPassword(record.get(), kind, group));
    }
    EXPECT_FALSE(Form_Password->QueryServerPassword(nullptr, 0, 0));
    // An unchanged request count shows that each refusal happened before the server was contacted.
    EXPECT_EQ(server->requests().size(), requests);
    EXPECT_TRUE(responder.ModalForms().empty());
}

// Each case breaks one password check and expects false with no retry question, within the time
// bound.
TEST_F(PasswordQueryTest, CommunicationErrorEndsTheQueryWithoutAMessage) {
    using cdsim::FaultKind;
    cdhtest::UseShortReplyWait(); // a check the server never answers ends by waiting
    struct Case {
        const char* what;
        int kind;
        // For example, the share case with kept ADMIN1 and group index 1: check 1 accepts the
        // administrator password, check 2 refuses it for group 9, the dialog opens, and the typed
        // share3 becomes check 3, which is cut short.
        unsigned failingCheck; // which password check of the query the server breaks
        FaultKind fault;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"kept administrator check closed unanswered", 0, 1, FaultKind::CloseWithoutReply, {}},
        {"kept mirror check never answered", 1, 2, FaultKind::Silence, {}},
        {"typed check answered with a bad frame",
         0,
         2,
         FaultKind::NonZeroReserved,
         {Type("admin1")}},
        {"typed share check cut short", 2, 3, FaultKind::CutAfter, {Type("share3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each case, so the fault is counted among that case's requests only.
        server.reset();
        server = StartServer(Tables());
        // Kept ADMIN1 passes the administrator check so the share case reaches the group check;
        // "OLD" is refused everywhere else.
        auto record = Record(0, c.kind == 2 ? "ADMIN1" : "OLD", "OLD");
        // Occurrences count only password checks, so Record's group-list request does not shift
        // them; 10 is the byte count passed to Fault.
        server->addFault(cdhtest::Fault(cdsim::kPassword, c.failingCheck, c.fault, 10));
        const auto start = std::chrono::steady_clock::now();
        {
            vcl::testing::ScriptedResponder responder; // no retry question may show
            // No retry step is scripted, so any error box shown would be an unexpected modal.
            Script(responder, c.steps, c.kind == 2 ? "TOWER\\Share Folder\\docs" : "TOWER",
                   "Please input administrator password.", "");
            EXPECT_FALSE(Form_Password->QueryServerPassword(record.get(), c.kind, 1));
        }
        // A failed check must not wait beyond kBound.
        EXPECT_LT(std::chrono::steady_clock::now() - start, cdhtest::kBound);
    }
}

TEST_F(PasswordQueryTest, UnreachableServerEndsTheQueryWithoutAMessage) {
    auto record = RecordFor(9); // nothing listens on 127.0.0.9
    // No steps are queued, so the query must fail without showing any form.
    vcl::testing::ScriptedResponder responder;
    EXPECT_FALSE(Form_Password->QueryServerPassword(record.get(), 0, 0));
    EXPECT_TRUE(responder.ModalForms().empty());
}

} // namespace

// The profile card's inner widgets offscreen with the client's fonts and the shipped localisation table: the
// header's flags and placement, the domain tag, the add-friend form, and the body's rows, separators, strips,
// heights, reveals, memo edits, copy menu and click-through.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/easy_label.h"
#include "vonmir_ui/ui/profile/profile_view_item.h"
#include "vonmir_ui/ui/tests/profile_card_test_support.h"

namespace client_zell {
namespace {

using profile_card_testing::AddBlock;
using profile_card_testing::FullCard;
using profile_card_testing::Ptr;
using profile_card_testing::Tr;

// Both codes lie in Unicode's private use area, so they have a shape only in an icon font; the
// tests compare the code itself, not the drawn mark.
const QChar kFemale(0xE8CC);
const QChar kMale(0xE8CF);

// One header goes through all the cases, so each setupLayout() must also undo what the card before
// it left behind. A missing contact or opSendMessage acts like false, while a missing gender
// differs from an empty one: the first shows no mark, the second the male mark.
TEST(ProfileHeaderTest, FlagsDecideNameMarkTagAndButtons) {
  profile_card_testing::Setup();
  struct Case {
    const char* name;
    // Edits a fresh copy of the full card, so a case spells out just its difference from that
    // card.
    std::function<void(Variant::Map&)> change;
    QString shown_name;
    QString gender_text;
    QString gender_style;
    QSize tag;
    // The header's own answer for the pair of buttons; the four flags after it look at each button
    // by itself, and the enabled state is checked even on a hidden button.
    bool buttons_visible;
    bool video_visible, video_enabled;
    bool add_visible, add_enabled;
  };
  const QString nick = "Colleague Lin";
  // The last five values of a case are the flags in the order declared above. In the first case
  // they read: pair visible, video visible and enabled, add visible but disabled, since the viewee
  // is already a contact.
  const Case cases[] = {
      {"contact that may be messaged", [](Variant::Map&) {}, nick, kFemale, "color:#F55545;", QSize(0, 0), true, true,
       true, true, false},
      {"alias shown", [](Variant::Map& c) { c["alias"] = Variant("Lin"); }, "Lin", kFemale, "color:#F55545;",
       QSize(0, 0), true, true, true, true, false},
      {"male", [](Variant::Map& c) { c["gender"] = Variant("M"); }, nick, kMale, "color:#3F9DFB;", QSize(0, 0), true,
       true, true, true, false},
      {"empty gender is male", [](Variant::Map& c) { c["gender"] = Variant(""); }, nick, kMale, "color:#3F9DFB;",
       QSize(0, 0), true, true, true, true, false},
      {"no gender, no mark", [](Variant::Map& c) { c.erase("gender"); }, nick, "", "", QSize(0, 0), true, true, true,
       true, false},
      {"not a contact, no right to send",
       [](Variant::Map& c) {
         c["contact"] = Variant(false);
         c["opSendMessage"] = Variant(false);
       },
       nick, kFemale, "color:#F55545;", QSize(0, 0), true, true, false, true, true},
      {"flags absent",
       [](Variant::Map& c) {
         // The expected result equals that of the case before, where contact and opSendMessage are
         // false: the video button is disabled and the add button enabled.
         c.erase("contact");
         c.erase("opSendMessage");
         c.erase("currentUser");
       },
       nick, kFemale, "color:#F55545;", QSize(0, 0), true, true, false, true, true},
      {"own card", [](Variant::Map& c) { c["currentUser"] = Variant(true); }, nick, kFemale, "color:#F55545;",
       QSize(0, 0), true, true, false, false, false},
      {"another domain",
       [](Variant::Map& c) {
         // Both buttons disappear here, yet their enabled state still follows the card: the video
         // button stays enabled, and the false contact flag enables the add button.
         c["vieweeDomainTag"] = Variant("Other");
         c["contact"] = Variant(false);
       },
       nick, kFemale, "color:#F55545;", QSize(55, 30), false, false, true, false, true},
  };
  ProfileHeaderUI header(nullptr);
  // Shown before the first card because a Qt child that was never shown, by itself or with its
  // parent, reports isHidden() as true, which could upset the visibility checks below.
  header.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant::Map card = FullCard();
    c.change(card);
    header.setupLayout(Ptr(card));
    EXPECT_EQ(c.shown_name, header.nickLabel()->text());
    EXPECT_EQ(c.gender_text, header.genderLabel()->text());
    EXPECT_EQ(c.gender_style, header.genderLabel()->styleSheet());
    EXPECT_EQ(c.tag, header.tag()->size());
    EXPECT_EQ(c.buttons_visible, header.buttonsVisible());
    EXPECT_EQ(c.video_visible, !header.videoCallButton()->isHidden());
    EXPECT_EQ(c.video_enabled, header.videoCallButton()->isEnabled());
    EXPECT_EQ(c.add_visible, !header.addContactButton()->isHidden());
    EXPECT_EQ(c.add_enabled, header.addContactButton()->isEnabled());
    EXPECT_EQ("Finance Office", header.orgLabel()->text());
    // The wording is the last two characters of the name, so "Colleague Lin" and the alias "Lin"
    // both give "in".
    EXPECT_EQ("in", header.avatarWidget()->imageWording());
    EXPECT_EQ(QSize(60, 60), header.avatarWidget()->size());
    // The tag follows the name, and the mark the tag.
    const QRect name = header.nickLabel()->geometry();
    // QRect::right() is x + width - 1, so adding 2 leaves one free pixel. With a name at x 100 and
    // 50 wide, right() is 149 and the tag starts at 151. An empty tag has its right() at 150,
    // which puts the mark at 152; a tag 55 wide moves the mark to 207.
    EXPECT_EQ(QPoint(name.right() + 2, name.top() + 5), header.tag()->pos());
    EXPECT_EQ(header.tag()->geometry().right() + 2, header.genderLabel()->x());
  }
  // Directory names are text, never markup.
  Variant::Map card = FullCard();
  // QLabel's default format guesses whether a text is markup and would show this name as a bold X,
  // hence the check for PlainText.
  card["nick"] = Variant("<b>X</b>");
  card["orgline"] = Variant("<i>Y</i>");
  header.setupLayout(Ptr(card));
  EXPECT_EQ(Qt::PlainText, header.nickLabel()->textFormat());
  EXPECT_EQ(Qt::PlainText, header.orgLabel()->textFormat());
  // A one-character name is its own wording; a null card changes nothing.
  card["nick"] = Variant("X");
  header.setupLayout(Ptr(card));
  EXPECT_EQ("X", header.avatarWidget()->imageWording());
  header.setupLayout(nullptr);
  EXPECT_EQ("X", header.nickLabel()->text());
}

TEST(ProfileHeaderTest, RoundButtonsCarryTheirGlyphsAndReportClicks) {
  profile_card_testing::Setup();
  ProfileHeaderUI header(nullptr);
  header.setupLayout(Ptr(FullCard()));
  header.show();
  for (QPushButton* button : {header.videoCallButton(), header.addContactButton()}) {
    EXPECT_EQ(QSize(32, 32), button->size());
    EXPECT_EQ("header_action_icon", button->objectName());
    // Without a mask the region would be empty, and the corner check below would pass by itself.
    EXPECT_FALSE(button->mask().isEmpty());
    // The corners are outside the round mask.
    EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button->mask().contains(QPoint(16, 16)));
  }
  EXPECT_EQ(QString(QChar(0xE7E5)), header.videoCallButton()->text());
  EXPECT_EQ(QString(QChar(0xE8D2)), header.addContactButton()->text());
  // The full card is a contact, so setupLayout() has disabled this button, and a disabled button
  // emits no clicked signal; it is enabled by hand to test the forwarding alone.
  header.addContactButton()->setEnabled(true);
  QSignalSpy video(&header, &ProfileHeaderUI::videoCallButtonClicked);
  QSignalSpy add(&header, &ProfileHeaderUI::addContactButtonClicked);
  QTest::mouseClick(header.videoCallButton(), Qt::LeftButton);
  QTest::mouseClick(header.addContactButton(), Qt::LeftButton);
  EXPECT_EQ(1, video.count());
  EXPECT_EQ(1, add.count());
}

TEST(ProfileHeaderTest, TheDomainTagPaintsItsTextOnTheBlueBar) {
  profile_card_testing::Setup();
  ProfileHeaderTagUI tag("Other", nullptr);
  // The size the header gives the tag for a card from another domain.
  tag.setFixedSize(55, 30);
  const QImage shot = tag.grab().toImage();
  int blue = 0;
  int white = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QColor pixel = shot.pixelColor(x, y);
      // The comparison yields 0 or 1, so the sum counts the pixels of exactly this blue.
      blue += pixel == QColor(50, 150, 250);
      // Near-white is enough, because smoothed text edges mix with the blue. Just rows 2 to 19 and
      // columns 0 to 52 count, which leaves out light pixels along the right and bottom edges.
      white += pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240 && y >= 2 && y < 20 && x < 53;
    }
  }
  // 55 x 30 is 1650 pixels at a pixel ratio of 1, so the bar must fill nearly a fifth of the tag;
  // the text may take its share.
  EXPECT_GT(blue, 300);
  // The mark and the text.
  EXPECT_GT(white, 20);
}

// An empty organisation drops the joining word along with the organisation, so the message goes
// straight from the opening words to the name.
TEST(ProfileAddFriendTest, TheMessageNamesTheUserWithOrWithoutTheOrganisation) {
  profile_card_testing::Setup();
  struct Case {
    const char* org_line;
    QString expected;
  };
  const Case cases[] = {
      {"Finance Office", Tr("pc_profile_addfriend_i_am") + "Finance Office" + Tr("pc_profile_addfriend_s") + "Me"},
      {"", Tr("pc_profile_addfriend_i_am") + "Me"},
  };
  ProfileAddFriendUI form(nullptr);
  EXPECT_EQ(QSize(400, 200), form.size());
  EXPECT_EQ(QSize(340, 40), form.messageEdit()->size());
  EXPECT_EQ(QString(QChar(0xE778)), form.backButton()->text());
  for (const Case& c : cases) {
    Variant::Map me;
    me["nick"] = Variant("Me");
    me["avatarMediaId"] = Variant("");
    me["orgline"] = Variant(c.org_line);
    form.showProfile(Ptr(me));
    EXPECT_EQ(c.expected, form.message()) << c.org_line;
    // The form reuses the profile header for the user's own data, where the call and add buttons
    // have no place.
    EXPECT_FALSE(form.header()->buttonsVisible());
  }
  // The user may change it.
  form.messageEdit()->setText("Hello");
  // message() returns what the edit holds now, not the text that showProfile() put together.
  EXPECT_EQ("Hello", form.message());
  QSignalSpy back(&form, &ProfileAddFriendUI::backButtonClicked);
  QTest::mouseClick(form.backButton(), Qt::LeftButton);
  EXPECT_EQ(1, back.count());
}

// Keeps the order in which rows() lists the rows, so comparing the result also catches a row in
// the wrong place.
QStringList Captions(const ProfileBodyUI& body) {
  QStringList keys;
  for (NumberMaskEditUI* row : body.rows())
    keys << row->labelKey();
  return keys;
}

TEST(ProfileBodyTest, RowsSeparatorsStripsAndHeightFollowTheCard) {
  profile_card_testing::Setup();
  const QStringList personal = {"pc_profile_name", "pc_profile_phone", "pc_profile_shortnumber"};
  // The seven rows of one organisation; a card with several organisations repeats them, keys
  // included.
  const QStringList block = {"pc_profile_organization", "pc_profile_department", "pc_profile_jobtitle",
                             "pc_profile_bizphone",     "pc_profile_bizaddress", "pc_profile_bizemail",
                             "pc_profile_office"};
  struct Case {
    const char* name;
    std::function<void(Variant::Map&)> change;
    QStringList rows;
    // In the cases that have lines, there is one more than the organisation blocks that produced
    // rows: one block gives 2, three give 4. The memo row adds none.
    int separators;
    int strips;
    // The sum of 40 per row, 1 per line and the strips with their margins, held between 200 and
    // 600. The full card gives 440 + 2 + 38 = 480.
    int height;
  };
  const Case cases[] = {
      // 11 rows, 2 lines, 4 + a one-line strip + 4.
      {"full card", [](Variant::Map&) {}, personal + block + QStringList{"pc_profile_memovalue"}, 2, 1,
       11 * 40 + 2 + 4 + 30 + 4},
      {"opened from the contacts page for a non-contact",
       [](Variant::Map& c) {
         // It takes both flags to cut the card down to name and organisation. Two rows make 80,
         // which the lower limit raises to 200.
         c["is_from_contact"] = Variant(true);
         c["contact"] = Variant(false);
       },
       {"pc_profile_name", "pc_profile_organization"},
       0,
       0,
       200},
      {"no organisations",
       [](Variant::Map& c) {
         // Without blocks and strips, four rows and one line make 161, again raised to 200.
         c["auth_orgs_count"] = Variant(0UL);
         c["strip_line"] = Variant(Variant::Array());
       },
       personal + QStringList{"pc_profile_memovalue"}, 1, 0, 200},
      {"empty phone", [](Variant::Map& c) { c["phoneNumber"] = Variant(""); },
       QStringList{"pc_profile_name", "pc_profile_shortnumber"} + block + QStringList{"pc_profile_memovalue"}, 2, 1,
       10 * 40 + 2 + 4 + 30 + 4},
      {"a block with every key absent",
       [](Variant::Map& c) {
         // The count promises two blocks, but the card has keys for the first one alone. The
         // second adds neither rows nor a line, so the count is just an upper bound. Without
         // memoValue the memo row goes too, leaving 10 rows.
         c["auth_orgs_count"] = Variant(2UL);
         c.erase("memoValue");
       },
       personal + block, 2, 1, 10 * 40 + 2 + 4 + 30 + 4},
      {"another domain: no lines", [](Variant::Map& c) { c["vieweeDomainTag"] = Variant("Other"); },
       personal + block + QStringList{"pc_profile_memovalue"}, 0, 1, 11 * 40 + 4 + 30 + 4},
      {"three blocks reach the top clamp",
       [](Variant::Map& c) {
         // The index must match the auth_orgs_N_ keys, and the count has to be raised with it. 25
         // rows, 4 lines and the strip make 1042, cut to 600.
         AddBlock(c, 1, "Second");
         AddBlock(c, 2, "Third");
         c["auth_orgs_count"] = Variant(3UL);
       },
       personal + block + block + block + QStringList{"pc_profile_memovalue"}, 4, 1, 600},
  };
  // Reused for every card, so rows, lines or strips left over from an earlier build would show up
  // in the counts.
  ProfileBodyUI body(nullptr);
  body.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant::Map card = FullCard();
    c.change(card);
    body.setupLayout(Ptr(card));
    EXPECT_EQ(c.rows, Captions(body));
    EXPECT_EQ(c.separators, body.separatorCount());
    EXPECT_EQ(c.strips, body.strips().size());
    EXPECT_EQ(c.height, body.height());
    EXPECT_EQ(c.height, body.scrollArea()->height());
    EXPECT_EQ(400, body.width());
    // Every build shows its rows at once, not only the first.
    for (NumberMaskEditUI* row : body.rows())
      EXPECT_TRUE(row->isVisible()) << row->labelKey().toStdString();
  }
  // A card of three keys: no lines, only the name.
  Variant::Map bare;
  // Unlike an empty office, which shows a placeholder, a key that is absent yields no row at all.
  bare["nick"] = Variant("Bare");
  bare["auth_orgs_count"] = Variant(0UL);
  bare["strip_line"] = Variant(Variant::Array());
  body.setupLayout(Ptr(bare));
  EXPECT_EQ(QStringList{"pc_profile_name"}, Captions(body));
  EXPECT_EQ(0, body.separatorCount());
  EXPECT_EQ(200, body.height());
}

TEST(ProfileBodyTest, RowsShowValuesCaptionsAndTheirOrganisationIds) {
  profile_card_testing::Setup();
  ProfileBodyUI body(nullptr);
  body.show();
  Variant::Map card = FullCard();
  // An empty phone number drops its row, but an empty office keeps the row and shows the
  // no-content text.
  card["auth_orgs_0_office"] = Variant("");
  body.setupLayout(Ptr(card));
  NumberMaskEditUI* org = body.row("pc_profile_organization");
  ASSERT_NE(nullptr, org);
  EXPECT_EQ(Tr("pc_profile_organization"), org->caption()->text());
  EXPECT_EQ("Finance Office", org->valueEdit()->text());
  EXPECT_TRUE(org->isLinkable());
  EXPECT_EQ("UNIT-0", org->orgId());
  EXPECT_EQ("DEPT-0", body.row("pc_profile_department")->orgId());
  EXPECT_FALSE(body.row("pc_profile_jobtitle")->isLinkable());
  // An empty plain value says so.
  EXPECT_EQ(Tr("pc_common_nocontent"), body.row("pc_profile_office")->valueEdit()->text());
  for (NumberMaskEditUI* row : body.rows()) {
    SCOPED_TRACE(row->labelKey().toStdString());
    EXPECT_EQ(QSize(400, 40), row->size());
    // Values stay disabled until the memo's pen is pressed, so mouse events on them go to the row,
    // which the click-through relies on.
    EXPECT_FALSE(row->valueEdit()->isEnabled());
    const bool masked = row->labelKey() == "pc_profile_phone" || row->labelKey() == "pc_profile_shortnumber" ||
                        row->labelKey() == "pc_profile_bizemail";
    EXPECT_EQ(masked, !row->revealButton()->isHidden());
    if (masked) {
      EXPECT_EQ(Tr("pc_profile_click_to_view"), row->revealButton()->text());
    }
    if (row->labelKey() == "pc_profile_bizemail") {
      // The e-mail row is no link, but it needs the id because its reveal request has to name the
      // organisation.
      EXPECT_EQ("UNIT-0", row->orgId());
    }
  }
  NumberMaskEditUI* memo = body.row("pc_profile_memovalue");
  ASSERT_NE(nullptr, memo);
  EXPECT_FALSE(memo->penButton()->isHidden());
  EXPECT_EQ(QString(QChar(0xE700)), memo->penButton()->text());
}

// Returns the first match, or null. With several organisation blocks the same key occurs once per
// block, so just the row of the first block can be found this way.
NumberMaskEditUI* RowOf(const ProfileBodyUI& body, const QString& key) {
  for (NumberMaskEditUI* row : body.rows()) {
    if (row->labelKey() == key)
      return row;
  }
  return nullptr;
}

TEST(ProfileBodyTest, ARevealAskesForItsRowAndTheAnswerFillsIt) {
  profile_card_testing::Setup();
  struct Case {
    const char* row;
    // Empty for the personal rows, which belong to no organisation.
    const char* org_id;
    const char* type;
    // Phone and short number share one result key, so the retrieve type is what tells their
    // answers apart.
    const char* result_key;
  };
  const Case cases[] = {
      {"pc_profile_phone", "", "profile_phone", "org_phone_number"},
      {"pc_profile_shortnumber", "", "profile_short_phone", "org_phone_number"},
      {"pc_profile_bizemail", "UNIT-0", "profile_email", "org_bizemail"},
  };
  ProfileBodyUI body(nullptr);
  body.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    body.setupLayout(Ptr(FullCard()));
    // Created anew for each case, so its count starts at zero.
    QSignalSpy asked(&body, &ProfileBodyUI::retrieveInfo);
    NumberMaskEditUI* row = RowOf(body, c.row);
    ASSERT_NE(nullptr, row);
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    ASSERT_EQ(1, asked.count());
    EXPECT_EQ(c.row, asked[0][0].toString());
    EXPECT_EQ(c.org_id, asked[0][1].toString());
    // The button goes away on the click, before any answer, so the same row cannot be asked for
    // twice.
    EXPECT_TRUE(row->revealButton()->isHidden());
    Variant::Map answer;
    answer["retrieve_type"] = Variant(c.type);
    answer[c.result_key] = Variant("revealed-value");
    // The answer names a type but no row, so the body has to remember which row was clicked last.
    body.setRetrieveResult(Ptr(answer));
    EXPECT_EQ("revealed-value", row->valueEdit()->text());
    EXPECT_FALSE(row->isLinkable());
    // A type the body does not know empties the row.
    answer["retrieve_type"] = Variant("profile_other");
    // The row stays the target after its first answer, so a second answer overwrites the value.
    body.setRetrieveResult(Ptr(answer));
    EXPECT_EQ("", row->valueEdit()->text());
  }
}

TEST(ProfileBodyTest, AnAnswerAfterARebuildFillsNothing) {
  profile_card_testing::Setup();
  ProfileBodyUI body(nullptr);
  body.show();
  body.setupLayout(Ptr(FullCard()));
  // The click makes this row the one waiting for an answer.
  QTest::mouseClick(RowOf(body, "pc_profile_phone")->revealButton(), Qt::LeftButton);
  // The next card arrives before the answer: the clicked row is gone.
  body.setupLayout(Ptr(FullCard()));
  Variant::Map answer;
  answer["retrieve_type"] = Variant("profile_phone");
  answer["org_phone_number"] = Variant("13812345678");
  body.setRetrieveResult(Ptr(answer));
  for (NumberMaskEditUI* row : body.rows())
    EXPECT_NE("13812345678", row->valueEdit()->text()) << row->labelKey().toStdString();
  // The new phone row looks just like the clicked one, but it did not ask, so it keeps its masked
  // value.
  EXPECT_EQ("138****5678", RowOf(body, "pc_profile_phone")->valueEdit()->text());
  // A null answer must be ignored; reaching the end without a crash is the check.
  body.setRetrieveResult(nullptr);
}

TEST(ProfileBodyTest, TheMemoIsSentOnlyWhenItChanged) {
  profile_card_testing::Setup();
  struct Case {
    const char* typed;
    bool sent;
  };
  // The first text is the memo the full card already carries, so nothing is sent. Empty text
  // counts as a change, which lets the user delete a memo.
  const Case cases[] = {{"Lin from finance", false}, {"", true}, {"Lin, budget", true}};
  ProfileBodyUI body(nullptr);
  body.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Rebuilding restores the card's memo, so each edit is compared with the same starting value.
    body.setupLayout(Ptr(FullCard()));
    QSignalSpy sent(&body, &ProfileBodyUI::updateAlias);
    NumberMaskEditUI* memo = body.row("pc_profile_memovalue");
    QTest::mouseClick(memo->penButton(), Qt::LeftButton);
    EXPECT_TRUE(memo->penButton()->isHidden());
    EXPECT_TRUE(memo->valueEdit()->isEnabled());
    EXPECT_EQ(280, memo->valueEdit()->width());
    memo->valueEdit()->setText(c.typed);
    // QLineEdit can report the end of editing on Return and again when it loses focus, so the
    // count below also guards against sending twice.
    QTest::keyClick(memo->valueEdit(), Qt::Key_Return);
    EXPECT_FALSE(memo->valueEdit()->isEnabled());
    EXPECT_FALSE(memo->penButton()->isHidden());
    // The row keeps the typed text at once, without waiting for a reply to updateAlias.
    EXPECT_EQ(c.typed, memo->valueEdit()->text());
    ASSERT_EQ(c.sent ? 1 : 0, sent.count());
    if (c.sent) {
      EXPECT_EQ(c.typed, sent[0][0].toString());
    }
  }
}

TEST(ProfileBodyTest, CopyPutsTheShownTextOnTheClipboard) {
  profile_card_testing::Setup();
  ProfileBodyUI body(nullptr);
  body.show();
  body.setupLayout(Ptr(FullCard()));
  NumberMaskEditUI* phone = RowOf(body, "pc_profile_phone");
  // The event is sent to the row, so the point is taken in the row's coordinates, in the middle of
  // the value.
  const QPoint inside = phone->valueEdit()->geometry().center();
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, inside, phone->mapToGlobal(inside));
  // sendEvent() returns after the handler has run. The menu must therefore open without a blocking
  // loop of its own, or the test would stop here.
  QApplication::sendEvent(phone, &right_click);
  ASSERT_NE(nullptr, phone->copyAction());
  EXPECT_EQ(Tr("pc_common_copy"), phone->copyAction()->text());
  // Emptied first, so text left from earlier cannot satisfy the check.
  QApplication::clipboard()->clear();
  phone->copyAction()->trigger();
  // Masked until revealed.
  EXPECT_EQ("138****5678", QApplication::clipboard()->text());
  // An open popup would keep grabbing the mouse and disturb the tests that follow.
  phone->copyMenu()->hide();
}

TEST(ProfileBodyTest, OnlyALeftClickOnALinkValueReportsItsId) {
  profile_card_testing::Setup();
  ProfileBodyUI body(nullptr);
  body.show();
  body.setupLayout(Ptr(FullCard()));
  QSignalSpy clicked(&body, &ProfileBodyUI::contentClicked);
  struct Case {
    const char* row;
    Qt::MouseButton button;
    // Null means that the click must report nothing.
    const char* reported;
  };
  const Case cases[] = {
      {"pc_profile_organization", Qt::LeftButton, "UNIT-0"},
      {"pc_profile_department", Qt::LeftButton, "DEPT-0"},
      {"pc_profile_organization", Qt::RightButton, nullptr},
      {"pc_profile_jobtitle", Qt::LeftButton, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The spy outlives the case, so earlier clicks have to be dropped before counting.
    clicked.clear();
    QLineEdit* value = body.row(c.row)->valueEdit();
    // The value is disabled: the click reaches its row.
    QTest::mouseClick(value, c.button, Qt::NoModifier, value->rect().center());
    if (c.reported) {
      ASSERT_EQ(1, clicked.count());
      EXPECT_EQ(c.reported, clicked[0][0].toString());
    } else {
      EXPECT_EQ(0, clicked.count());
    }
  }
}

TEST(ProfileBodyTest, StripsWrapAndReportTheirCode) {
  profile_card_testing::Setup();
  ProfileBodyUI body(nullptr);
  body.show();
  Variant::Map card = FullCard();
  Variant::Map one_line;
  one_line["strip_text"] = Variant("Finance line");
  one_line["strip_code"] = Variant("S1");
  Variant::Map long_line;
  long_line["strip_text"] =
      Variant("A business line whose name runs on across the width of the card and wraps onto further lines below");
  long_line["strip_code"] = Variant("S2");
  card["strip_line"] = Variant(Variant::Array{Variant(one_line), Variant(long_line)});
  body.setupLayout(Ptr(card));
  const QList<StripLine*> strips = body.strips();
  ASSERT_EQ(2, strips.size());
  // A strip of one line has the fixed height of 30; further lines add to that.
  EXPECT_EQ(30, strips[0]->height());
  EasyLabel* text = strips[1]->findChild<EasyLabel*>();
  ASSERT_NE(nullptr, text);
  // The lines the painted text wraps into at the label's width, and the pitch of its font: leading can be below 0.
  QTextLayout wrapped(text->text(), text->font());
  // Repeats the wrapping on its own with Qt's text layout, so the expected height does not come
  // from the widget under test.
  wrapped.beginLayout();
  int lines = 0;
  // The width must be set before the next createLine(), because it decides how much text the line
  // takes. When the text is used up, the returned line is invalid and the loop ends.
  for (QTextLine l = wrapped.createLine(); l.isValid(); l = wrapped.createLine(), ++lines)
    l.setLineWidth(250);
  wrapped.endLayout();
  // Makes sure the text really wraps; with one line the formula below would prove nothing about
  // the line pitch.
  ASSERT_GE(lines, 3);
  // The first line is part of the 30. With 3 lines and a line spacing of 16, for example, the
  // strip is 30 + 2 * 16 = 62 high.
  EXPECT_EQ(30 + (lines - 1) * text->fontMetrics().lineSpacing(), strips[1]->height());
  // Never cut: the label is as tall as its wrapped text.
  EXPECT_GE(text->height(), text->heightForWidth(250));
  QSignalSpy clicked(&body, &ProfileBodyUI::stripClicked);
  // The click lands on the label inside the strip and still has to come out as the strip's own
  // code.
  QTest::mouseClick(text, Qt::LeftButton);
  ASSERT_EQ(1, clicked.count());
  EXPECT_EQ("S2", clicked[0][0].toString());
}

}  // namespace
}  // namespace client_zell

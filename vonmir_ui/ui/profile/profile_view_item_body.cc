// The card body: the row list of a card dictionary, its rows, separators and strips, the reveal and memo
// round trips and the copy menu.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/easy_label.h"
#include "vonmir_ui/ui/profile/profile_view_item.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// The prefix of a row label picks the kind of row in setupLayout and is then cut off, leaving the
// localisation key: "btn_pc_profile_phone" makes a masked row captioned with "pc_profile_phone".
const char kPlainRow[] = "edit_";
const char kMaskedRow[] = "btn_";
// Serves twice: as the word that marks a separator among the keys, and as the object name by which
// separatorCount recognises the lines.
const char kSplitter[] = "splitter";
const char kMemoKey[] = "pc_profile_memovalue";
const char kOrganizationKey[] = "pc_profile_organization";
const char kDepartmentKey[] = "pc_profile_department";
const char kBizEmailKey[] = "pc_profile_bizemail";
const char kBizPhoneKey[] = "pc_profile_bizphone";
const char kPenGlyph[] = "&#xe700;";
constexpr int kSeparatorHeight = 1;
constexpr int kStripSpacing = 4;
constexpr int kMemoEditWidth = 280;
constexpr int kCaptionWidth = 60;
constexpr int kCaptionHeight = 30;
constexpr int kStripTextWidth = 250;
constexpr int kStripBaseHeight = 30;
constexpr int kRowSideMargin = 20;
// A text at most this many keys long is no full card: it gets no separators.
constexpr size_t kBareCardKeys = 3;

// The disabled rule makes a value look like plain text; when the memo's field is enabled for
// editing, the blue border appears.
const char kBodyStyle[] =
    "QWidget{background: transparent; border:none;}"
    "QLabel{color:#A3A4A6; font-size:13px; font-family:Microsoft Yahei; width:30px; height:50px;}"
    "QToolButton{width: 30px}"
    "QLineEdit{border:1px solid #3296FA; color:#191F25; border-radius:2px;}"
    "QLineEdit:disabled{border:none;}"
    "QScrollBar:vertical{ width:4px; height:15px; border: 0px; background-color: gray;}";
const char kSeparatorStyle[] = "border:none;background-color:#e4e4e4;";
const char kPenStyle[] = "background-color:transparent; color:#D8D8D8;";
const char kRevealStyle[] = "background-color:#F7F9FA;border:none;color:#3F9DFB;";
const char kValueStyle[] = "QToolTip{color:white; background-color:black; border-radius: 2px;}";
const char kLinkStyle[] = "QLineEdit {color:#3F9DFB;}";
const char kMenuStyle[] =
    "QMenu{color:black;background-color:white;}"
    "QMenu::item:selected{color:black;background-color:#e9f5ff;}";

bool StartsWith(const std::string& text, const char* prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the text is
  // not scanned.
  return text.rfind(prefix, 0) == 0;
}

// The block's prefix of a dictionary key ("auth_orgs_0" of "auth_orgs_0_bizemail").
std::string BlockOf(const std::string& key) {
  const size_t last = key.rfind('_');
  // A key without an underscore is its own block.
  return last == std::string::npos ? key : key.substr(0, last);
}

std::string ValueText(const Variant& value) {
  // A value that is not a string counts as empty: a plain row then shows the no-content text, and
  // a masked row is left out.
  return value.isString() ? value.asConstString() : std::string();
}

}  // namespace

NumberMaskEditUI::NumberMaskEditUI(const QString& labelKey, const QString& value, ptr_callback_func reveal,
                                   bool linkable, QWidget* parent)
    : QWidget(parent), object_name_(labelKey) {
  setFixedSize(parent ? parent->width() : ProfileBodyUI::kWidth, kHeight);
  label_ = new QLabel(Localized(labelKey.toUtf8().constData()), this);
  label_->setFixedSize(kCaptionWidth, kCaptionHeight);
  line_edit_ = new QLineEdit(this);
  // Values are shown in a disabled field. Qt passes the mouse and context menu events of a
  // disabled widget on to its parent, and this is how the row's own handlers receive them.
  line_edit_->setEnabled(false);
  button_ = new QToolButton(this);
  button_icon_ = new QToolButton(this);

  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kRowSideMargin, 0, kRowSideMargin, 0);
  layout->addWidget(label_, 0, Qt::AlignLeft);
  layout->addSpacing(5);
  layout->addWidget(line_edit_, 0, Qt::AlignLeft);
  layout->addWidget(button_, 0, Qt::AlignLeft);
  layout->addWidget(button_icon_, 0, Qt::AlignLeft);
  layout->addStretch();

  str_number_ = value.isEmpty() ? Localized("pc_common_nocontent") : value;
  // Keeps the memo as it came, empty included, and not the no-content text shown for it; otherwise
  // opening and leaving an empty memo would count as a change.
  if (labelKey == kMemoKey)
    str_last_alias_ = value;

  button_icon_->setStyleSheet(kPenStyle);
  button_icon_->setCursor(Qt::PointingHandCursor);
  button_icon_->hide();
  connect(button_icon_, &QToolButton::clicked, this, &NumberMaskEditUI::onPenClicked);

  if (reveal) {
    ptr_callback_func_ = reveal;
    // Taken while the body is still the parent: adding the row to the layout later moves it under
    // the content widget, and the same cast would then give null.
    ptr_callback_obj_ = qobject_cast<ProfileBodyUI*>(parent);
    const QString reveal_text = Localized("pc_profile_click_to_view");
    button_->setText(reveal_text);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFixedWidth(getTextContentWidthInWidget(button_, reveal_text));
    button_->setStyleSheet(kRevealStyle);
    connect(button_, &QToolButton::clicked, this, &NumberMaskEditUI::onRevealClicked);
  } else {
    button_->hide();
  }

  // The tooltip style goes first: a link's colour is added to it, not replaced by it.
  line_edit_->setStyleSheet(kValueStyle);
  setLineEditText(str_number_, linkable);
  line_edit_->setToolTip(Localized("pc_profile_mouse_right_copy"));
  // While the memo is being edited the field is enabled and gets its own events; this policy keeps
  // the built-in edit menu from opening there.
  line_edit_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(line_edit_, &QLineEdit::editingFinished, this, &NumberMaskEditUI::editingFinished);
}

void NumberMaskEditUI::setLineEditText(const QString& text, bool linkable) {
  line_edit_->setText(text);
  // The field is as wide as its text plus 5 px, so the reveal button or the pen stands right
  // behind the value.
  line_edit_->setFixedWidth(line_edit_->fontMetrics().horizontalAdvance(text) + 5);
  line_edit_->update();
  is_linkable_ = linkable;
  // The link look is only added, never taken back; the calls that pass false later are for memo
  // and masked rows, which never had it.
  if (linkable) {
    line_edit_->setStyleSheet(QString(kValueStyle) + kLinkStyle);
    line_edit_->setCursor(Qt::PointingHandCursor);
  }
}

void NumberMaskEditUI::setIconContent(const std::string& glyphCode, bool /*unused*/) {
  button_->hide();
  button_icon_->setText(IconFontText(glyphCode));
  button_icon_->show();
}

void NumberMaskEditUI::setOrgId(const QString& id) {
  LOG(INFO) << "NumberMaskEditUI setOrgId " << id.toStdString();
  str_org_id_ = id;
}

bool NumberMaskEditUI::IsNeedUpdateAlias() {
  button_icon_->show();
  // Disabled before the texts are compared: this takes the focus away, and should that raise
  // editingFinished again, onMemoEditingFinished finds the field closed and returns.
  line_edit_->setEnabled(false);
  bool changed = false;
  if (line_edit_->text() != str_last_alias_) {
    str_last_alias_ = line_edit_->text();
    changed = true;
  }
  // Also shrinks the field from the editing width back to the text.
  setLineEditText(str_last_alias_, false);
  LOG(INFO) << "IsNeedUpdateAlias " << changed;
  return changed;
}

void NumberMaskEditUI::onRevealClicked() {
  if (ptr_callback_func_)
    ptr_callback_func_(ptr_callback_obj_, object_name_, this);
  // Goes with the click and does not wait for the answer, so a row asks only once per build.
  button_->hide();
}

void NumberMaskEditUI::onPenClicked() {
  button_icon_->hide();
  // The field may show the no-content text; the edit starts from the memo itself.
  line_edit_->setText(str_last_alias_);
  line_edit_->setEnabled(true);
  line_edit_->setFixedWidth(kMemoEditWidth);
  // Comes after the field is enabled, since a disabled widget cannot take the focus.
  line_edit_->setFocus();
}

void NumberMaskEditUI::contextMenuEvent(QContextMenuEvent* event) {
  if (!ptr_custom_menu_) {
    ptr_copy_action_ = new QAction(Localized("pc_common_copy"), this);
    // The text is read when the entry is chosen, so a value revealed after the menu was made is
    // the one copied.
    connect(ptr_copy_action_, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(line_edit_->text()); });
    ptr_custom_menu_ = new QMenu(this);
    ptr_custom_menu_->setStyleSheet(kMenuStyle);
    ptr_custom_menu_->addAction(ptr_copy_action_);
  }
  // Not exec(): the row may be rebuilt away while the menu is open.
  ptr_custom_menu_->popup(event->globalPos());
}

void NumberMaskEditUI::mouseReleaseEvent(QMouseEvent* event) {
  // The position is in the row's coordinates, as is the field's geometry, so a click on the
  // caption or the empty space beside the value reports nothing.
  if (is_linkable_ && event->button() == Qt::LeftButton && line_edit_->geometry().contains(event->pos()))
    emit contentClicked(orgId());
}

StripLine::StripLine(QWidget* parent) : QWidget(parent) {}

// Call once per strip: every call makes new labels and a new layout, and a widget accepts only one
// layout.
void StripLine::setStripLine(const QString& text, const QString& code) {
  QLabel* caption = new QLabel(this);
  caption->setFixedSize(kCaptionWidth, kCaptionHeight);
  caption->setStyleSheet("color:gray;");
  caption->setFont(GetFontIcon(14));
  caption->setText(Localized("pc_profile_strip_line"));
  caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  EasyLabel* strip = new EasyLabel(this);
  strip->setFixedWidth(kStripTextWidth);
  strip->setCursor(Qt::PointingHandCursor);
  strip->setStyleSheet("color:#3F9DFB;");
  strip->setFont(GetFontIcon(14));
  strip->setWordWrap(true);
  strip->setTextFormat(Qt::PlainText);
  strip->setText(text);
  strip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Measured in the font the body's style sheet gives it, the one it is painted in, not the one set above.
  strip->ensurePolished();
  // A column layout asks the label for its height without its width: the wrapped text would be cut.
  strip->setMinimumHeight(strip->heightForWidth(kStripTextWidth));
  connect(strip, &EasyLabel::labelClicked, this, [this, code] { emit lineClicked(code); });

  // One line is 30 px; every further line of the wrapped text adds its height.
  const QFontMetrics metrics = strip->fontMetrics();
  // The width decides where the text wraps; the 1000 px only give it room downwards.
  const QRect bounds(0, 0, kStripTextWidth, 1000);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  // If a line is 17 px high, a text wrapped to three lines measures 51, and the strip becomes 51 +
  // 30 - 17 = 64 px high; a single line gives 30.
  setFixedHeight(metrics.boundingRect(bounds, flags, text).height() + kStripBaseHeight -
                 metrics.boundingRect(bounds, flags, "x").height());

  QVBoxLayout* caption_column = new QVBoxLayout();
  caption_column->setContentsMargins(0, 5, 0, 0);
  caption_column->addWidget(caption);
  caption_column->addStretch();
  QVBoxLayout* strip_column = new QVBoxLayout();
  strip_column->setContentsMargins(0, 5, 0, 0);
  strip_column->addWidget(strip);
  strip_column->addStretch();
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kRowSideMargin, 0, kRowSideMargin, 0);
  layout->addLayout(caption_column);
  layout->addSpacing(5);
  layout->addLayout(strip_column);
  layout->addStretch();
}

ProfileBodyUI::ProfileBodyUI(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWidth);
  scroll_area = new QScrollArea(this);
  scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_area->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  // Lets the content widget grow to the visible height, where the stretch at its end takes up the
  // spare room.
  scroll_area->setWidgetResizable(true);
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scroll_area);
  // A click on an empty part of the body takes the focus from the memo's field, which ends the
  // edit.
  setFocusPolicy(Qt::ClickFocus);
}

// Lists every row the card could have, in display order; setupLayout drops those whose key the
// card lacks. The short form fills list_vt_keys alone, and the empty list_org_keys is how
// setupLayout recognises it.
void ProfileBodyUI::rebuildKeyList(const Variant& card) {
  list_org_keys.clear();
  list_vt_keys.clear();
  // Entries go in pairs: (dictionary key, row label).
  auto add = [](QList<std::string>& list, const std::string& key, const std::string& label) {
    list.append(key);
    list.append(label);
  };
  // A count that is missing or of another type means no organisation blocks.
  const bool counted = card.has("auth_orgs_count") && card.at("auth_orgs_count").isUint64();
  const uint64_t blocks = counted ? card.at("auth_orgs_count").asUint64() : 0;
  // The short form needs an explicit "contact" of false, because a missing one is read as true. It
  // shows the name and at most the first organisation.
  if (page_args::Bool(card, "is_from_contact", false) && !page_args::Bool(card, "contact", true)) {
    add(list_vt_keys, "nick", "edit_pc_profile_name");
    if (blocks != 0)
      add(list_vt_keys, "auth_orgs_0_orgname", "edit_pc_profile_organization");
    return;
  }
  add(list_org_keys, "nick", "edit_pc_profile_name");
  add(list_org_keys, "phoneNumber", "btn_pc_profile_phone");
  add(list_org_keys, "shortNumber", "btn_pc_profile_shortnumber");
  // Every entry of the dictionary counts, displayed or not: a card with three entries gets no
  // separators, one with four does, unless it carries a domain tag.
  const bool separators = !card.has("vieweeDomainTag") && card.asConstMap().size() > kBareCardKeys;
  if (separators) {
    add(list_vt_keys, "splitter1", "");
    splitter_count = 1;
  }
  static const char* const kBlockRows[][2] = {
      {"_orgname", "edit_pc_profile_organization"},  {"_dept", "edit_pc_profile_department"},
      {"_jobtitle", "edit_pc_profile_jobtitle"},     {"_bizphone", "edit_pc_profile_bizphone"},
      {"_bizaddress", "edit_pc_profile_bizaddress"}, {"_bizemail", "btn_pc_profile_bizemail"},
      {"_office", "edit_pc_profile_office"},
  };
  for (uint64_t i = 0; i < blocks; ++i) {
    // The second block's department, for instance, is looked up as "auth_orgs_1_dept".
    const std::string prefix = "auth_orgs_" + std::to_string(i);
    for (const auto& row : kBlockRows)
      add(list_vt_keys, prefix + row[0], row[1]);
    if (separators) {
      // The numbers need not be unique, because setupLayout looks only for the word: two blocks
      // give splitter1, splitter1 and splitter2.
      add(list_vt_keys, kSplitter + std::to_string(splitter_count), "");
      ++splitter_count;
    }
  }
  add(list_vt_keys, "memoValue", "edit_pc_profile_memovalue");
}

void ProfileBodyUI::setupLayout(VariantPtr card) {
  if (!card || !card->isMap())
    return;
  rebuildKeyList(*card);
  show();
  // Before the rows are made: a strip measures its text in the font this gives it.
  setStyleSheet(kBodyStyle);
  // The earlier rows stay alive until setWidget below replaces their container, so the pointers to
  // them are dropped here and do not wait for the deletion.
  last_mask_edit_.clear();
  memo_edit_.clear();
  map_number_edits.clear();

  // Made without a parent; the scroll area takes ownership in setWidget.
  view_port = new QWidget();
  view_port->setFixedWidth(view_port_width);
  view_port->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  body_layout = new QVBoxLayout(view_port);
  body_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->setSpacing(0);

  // Adds up the heights by hand as widgets go in. This works because the layout has no spacing or
  // margins and each kind of row has a fixed height.
  int sum = 0;
  // True at the start so that no line opens the body, and true after a line until a row follows,
  // so a block whose rows are all missing does not leave two lines together.
  bool after_separator = true;
  const QList<std::string> pairs = list_org_keys + list_vt_keys;
  for (int i = 0; i + 1 < pairs.size(); i += 2) {
    const std::string& key = pairs[i];
    const std::string& label = pairs[i + 1];
    // Tested before the card is asked for the key, because separators have no entry there and
    // would be skipped.
    if (key.find(kSplitter) != std::string::npos) {
      if (!after_separator) {
        body_layout->addWidget(createLineSplitter(), 0, Qt::AlignHCenter);
        sum += kSeparatorHeight;
        after_separator = true;
      }
      continue;
    }
    if (!card->has(key))
      continue;
    const QString value = QString::fromStdString(ValueText(card->at(key)));
    if (StartsWith(label, kMaskedRow)) {
      // Nothing to reveal, so no row, unlike a plain row, which stays and shows the no-content
      // text.
      if (value.isEmpty())
        continue;
      // sizeof counts the terminating null, hence the minus one: four characters are cut for
      // "btn_".
      const QString label_key = QString::fromStdString(label.substr(sizeof(kMaskedRow) - 1));
      NumberMaskEditUI* row = new NumberMaskEditUI(label_key, value, &ProfileBodyUI::onButtonClicked, false, this);
      // The id travels with the reveal request. For "auth_orgs_0_bizemail" it is read from
      // "auth_orgs_0_unitid"; the phone and short number rows belong to no block and send an empty
      // one.
      if (label_key == kBizEmailKey || label_key == kBizPhoneKey)
        row->setOrgId(Qt8(page_args::Text(*card, BlockOf(key) + "_unitid")));
      // Adding the row makes it a child of view_port, where rows() looks for it and with which it
      // is later deleted.
      body_layout->addWidget(row);
    } else if (StartsWith(label, kPlainRow)) {
      const QString label_key = QString::fromStdString(label.substr(sizeof(kPlainRow) - 1));
      const bool link = label_key == kOrganizationKey || label_key == kDepartmentKey;
      NumberMaskEditUI* row = new NumberMaskEditUI(label_key, value, nullptr, link, this);
      connect(row, &NumberMaskEditUI::contentClicked, this, &ProfileBodyUI::contentClicked);
      // Masked rows are not entered, so row() gives null for their keys.
      map_number_edits[label_key] = row;
      if (label_key == kMemoKey) {
        row->setIconContent(kPenGlyph, true);
        memo_edit_ = row;
        connect(row, &NumberMaskEditUI::editingFinished, this, &ProfileBodyUI::onMemoEditingFinished);
      } else if (label_key == kOrganizationKey) {
        const QString id = Qt8(page_args::Text(*card, BlockOf(key) + "_unitid"));
        LOG(INFO) << "my unit id " << id.toStdString();
        row->setOrgId(id);
      } else if (label_key == kDepartmentKey) {
        // A department keeps its own id in the field that holds the unit id of an organisation
        // row, so what contentClicked reports depends on the row clicked.
        const QString id = Qt8(page_args::Text(*card, BlockOf(key) + "_deptid"));
        LOG(INFO) << "my dept id " << id.toStdString();
        row->setOrgId(id);
      }
      body_layout->addWidget(row);
    } else {
      continue;
    }
    sum += NumberMaskEditUI::kHeight;
    after_separator = false;
  }

  // True for the short form of rebuildKeyList, which shows no strips.
  const bool case_a = list_org_keys.isEmpty();
  if (!case_a && card->has("strip_line") && card->at("strip_line").isArray() &&
      !card->at("strip_line").asConstArray().empty()) {
    body_layout->addSpacing(kStripSpacing);
    sum += kStripSpacing;
    for (const Variant& entry : card->at("strip_line").asConstArray()) {
      // Made as a child of the body so that the body's style sheet already applies when
      // setStripLine measures the text.
      StripLine* strip = new StripLine(this);
      strip->setStripLine(Qt8(page_args::Text(entry, "strip_text")), Qt8(page_args::Text(entry, "strip_code")));
      connect(strip, &StripLine::lineClicked, this, &ProfileBodyUI::stripClicked);
      body_layout->addWidget(strip);
      // Valid before any layout has run, because setStripLine fixes the height.
      sum += strip->height();
    }
    body_layout->addSpacing(kStripSpacing);
    sum += kStripSpacing;
  }
  // Keeps the rows at the top when they need less than the minimum height.
  body_layout->addStretch();
  // Handed over once its rows are in, so that they show with it at once; the scroll area deletes the rows of
  // the earlier build with their content widget.
  scroll_area->setWidget(view_port);

  // A name, a line, two organisation rows and a line make 40 + 1 + 80 + 1 = 122, raised to 200.
  // Twenty rows make 800, cut to 600, and the rest is reached by scrolling.
  const int height = std::min(std::max(sum, kMinHeight), kMaxHeight);
  LOG(INFO) << "scroll_area setFixedHeight " << height;
  setFixedHeight(height);
  scroll_area->setFixedHeight(height);
}

void ProfileBodyUI::setRetrieveResult(VariantPtr result) {
  // The guarded pointer is null before any reveal click in this build and once the row has been
  // deleted.
  if (!last_mask_edit_ || !result || !result->isMap())
    return;
  const std::string type = page_args::Text(*result, "retrieve_type");
  LOG(INFO) << "setRetrieveResult " << type;
  QString text;
  // The short number is answered under the phone's key.
  if (type == "profile_phone" || type == "profile_short_phone")
    text = Qt8(page_args::Text(*result, "org_phone_number"));
  else if (type == "profile_email")
    text = Qt8(page_args::Text(*result, "org_bizemail"));
  // Runs for every type: one that is not handled above empties the value.
  last_mask_edit_->setLineEditText(text, false);
}

// Static so that its address fits the plain function pointer a row stores; the body therefore
// comes in as an argument.
void ProfileBodyUI::onButtonClicked(ProfileBodyUI* body, const QString& labelKey, NumberMaskEditUI* row) {
  LOG(INFO) << "onButtonClicked " << labelKey.toStdString() << ", body ptr " << body;
  if (!body)
    return;
  // Remembered before the signal goes out, because a directly connected receiver may answer before
  // emit returns.
  body->last_mask_edit_ = row;
  emit body->retrieveInfo(labelKey, row ? row->orgId() : QString());
}

void ProfileBodyUI::onMemoEditingFinished() {
  LOG(INFO) << "ProfileBodyUI editingFinished";
  if (!memo_edit_)
    return;
  // Return and the focus leaving both end the edit; only the first of them finds it still open.
  if (!memo_edit_->valueEdit()->isEnabled())
    return;
  if (memo_edit_->IsNeedUpdateAlias())
    emit updateAlias(memo_edit_->currentAlias());
}

QList<NumberMaskEditUI*> ProfileBodyUI::rows() const {
  // Children are listed in the order they were added to the layout, which is top to bottom.
  return view_port ? view_port->findChildren<NumberMaskEditUI*>(QString(), Qt::FindDirectChildrenOnly)
                   : QList<NumberMaskEditUI*>();
}

QList<StripLine*> ProfileBodyUI::strips() const {
  return view_port ? view_port->findChildren<StripLine*>(QString(), Qt::FindDirectChildrenOnly) : QList<StripLine*>();
}

int ProfileBodyUI::separatorCount() const {
  int count = 0;
  if (!body_layout)
    return count;
  for (int i = 0; i < body_layout->count(); ++i) {
    // Null for the spacings and the final stretch, which are layout items without a widget.
    QWidget* widget = body_layout->itemAt(i)->widget();
    count += widget && widget->objectName() == kSplitter;
  }
  return count;
}

NumberMaskEditUI* ProfileBodyUI::row(const QString& labelKey) const {
  // An unknown key yields a null pointer, and so does a row that has been deleted.
  return map_number_edits.value(labelKey).data();
}

void ProfileBodyUI::setTextFitWidth(QLineEdit* edit, const QString& text) {
  if (!edit)
    return;
  edit->setText(text);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(text) + 5);
}

QLabel* ProfileBodyUI::createLineSplitter() {
  QLabel* line = new QLabel(this);
  // The name is what separatorCount goes by; a line without it would not be counted.
  line->setObjectName(kSplitter);
  line->setFixedSize(view_port_width, kSeparatorHeight);
  line->setStyleSheet(kSeparatorStyle);
  return line;
}

}  // namespace client_zell

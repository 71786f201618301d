/*
 * Builds the sender block in two steps: MakeSenderLine makes labels of one fixed height, and
 * InsertSenderColumn stacks two of them without spacing, 40 pixels in all, and slots the stack and
 * the avatar into the caller's title row.
 */
#include "vonmir_ui/ui/sender_title_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {
constexpr int kAvatarGap = 5;
constexpr int kLineHeight = 20;
}  // namespace

QLabel* MakeSenderLine(QWidget* parent, int pixels, const char* style) {
  // Names come from other people.
  auto* label = new QLabel(parent);
  // Left to detect the format, a QLabel would render a name containing tags as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(GetFontRegular(pixels));
  // With a null style the label keeps whatever style sheet it inherits from its parent.
  if (style)
    label->setStyleSheet(style);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFixedHeight(kLineHeight);
  return label;
}

void InsertSenderColumn(QHBoxLayout* title_layout, QToolButton* goback, QWidget* avatar, QLabel* user, QLabel* time) {
  const int goback_at = goback ? title_layout->indexOf(goback) : 0;
  auto* names = new QVBoxLayout();
  names->setSpacing(0);
  names->setContentsMargins(0, 0, 0, 0);
  names->addWidget(user);
  names->addWidget(time);
  title_layout->insertSpacing(goback_at, kAvatarGap);
  title_layout->insertWidget(goback_at + 1, avatar, 0, Qt::AlignVCenter);
  title_layout->insertSpacing(goback_at + 2, kAvatarGap);
  title_layout->insertLayout(goback_at + 3, names);
}

}  // namespace client_zell

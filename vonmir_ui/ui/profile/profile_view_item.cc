#include "vonmir_ui/ui/profile/profile_view_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace client_zell {

namespace {

const char kHeaderBandStyle[] = "background-color:#F7F9FA; border:none;";
const char kBodyBandStyle[] = "background-color:white; border:none;";
const char kSpinner[] = ":/images/qr_loading.gif";
constexpr int kHeaderBandHeight = 120;
constexpr int kBodyBandHeight = 200;
constexpr int kSpinnerSize = 32;

}  // namespace

ProfileLoadingUI::ProfileLoadingUI(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setContentsMargins(0, 0, 0, 0);
  label_header = new QLabel(this);
  label_header->setFixedSize(kWidth, kHeaderBandHeight);
  label_header->setStyleSheet(kHeaderBandStyle);
  label_body = new QLabel(this);
  label_body->setFixedSize(kWidth, kBodyBandHeight);
  label_body->setStyleSheet(kBodyBandStyle);

  label_gif = new QLabel(label_body);
  label_gif->setFixedSize(kSpinnerSize, kSpinnerSize);
  movie_gif = new QMovie(kSpinner, QByteArray(), this);
  movie_gif->setScaledSize(QSize(kSpinnerSize, kSpinnerSize));
  label_gif->setMovie(movie_gif);
  movie_gif->start();

  QHBoxLayout* spinner_row = new QHBoxLayout();
  spinner_row->addStretch();
  spinner_row->addWidget(label_gif, 0, Qt::AlignHCenter);
  spinner_row->addStretch();
  QVBoxLayout* body_layout = new QVBoxLayout(label_body);
  body_layout->addStretch();
  body_layout->addLayout(spinner_row);
  body_layout->addStretch();

  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_header, 0, Qt::AlignHCenter);
  layout->addWidget(label_body, 0, Qt::AlignHCenter);
  layout->addStretch();
}

}  // namespace client_zell

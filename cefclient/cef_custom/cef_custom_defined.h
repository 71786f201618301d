// The web constants under their global names, for the web runtime host. The texts themselves are defined once,
// in biz/biz_others/web_constants.h: every other writer of these addresses reads the same values.
#ifndef CEFCLIENT_CEF_CUSTOM_CEF_CUSTOM_DEFINED_H_
#define CEFCLIENT_CEF_CUSTOM_CEF_CUSTOM_DEFINED_H_

#include "biz/biz_others/web_constants.h"

using biz::DOMAIN_AUDIO_VONMIR;
using biz::DOMAIN_AVATAR_VONMIR;
using biz::DOMAIN_DESKTOP_VONMIR;
using biz::DOMAIN_GIFEMOTION_VONMIR;
using biz::DOMAIN_LOC_VONMIR;
using biz::DOMAIN_PIC_VONMIR;
using biz::DOMAIN_TMP_VONMIR;
using biz::DOMAIN_VONMIRCLIENT;
using biz::SCHEME_APP;
using biz::SCHEME_HTTP;
using biz::SCHEME_VONMIR;
using biz::URL_APP_DESKTOP;
using biz::URL_APP_DESKTOP_WEB_CONTENT;
using biz::URL_HTTP_AUDIO;
using biz::URL_HTTP_AVATAR;
using biz::URL_HTTP_DESKTOP;
using biz::URL_HTTP_GIFEMOTION;
using biz::URL_HTTP_LOC;
using biz::URL_HTTP_PIC;
using biz::URL_HTTP_TMP;
using biz::URL_VONMIR_VONMIRCLIENT;
using biz::WEB_CONTENT;
using biz::WEB_CONTENT_FILE_PATH;
using biz::WEB_CONTENT_FILE_PATH_SEP;
using biz::WEB_CONTENT_FILE_PATH_SEP2;
using biz::WEB_CONTENT_ZIP_FILE_NAME;

#endif  // CEFCLIENT_CEF_CUSTOM_CEF_CUSTOM_DEFINED_H_

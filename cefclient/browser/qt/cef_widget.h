// The page host's value conversions: what a page or a JSAPI handler sends becomes a Variant for the hosting
// view, and the view's answer becomes a page value again. Each builds a new value and leaves its input unchanged;
// no state, so any thread may call them.
#ifndef CEFCLIENT_BROWSER_QT_CEF_WIDGET_H_
#define CEFCLIENT_BROWSER_QT_CEF_WIDGET_H_

#include "include/cef_values.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

// `vt` must be a map (respectively an array); anything else gives an empty dictionary (list). Callbacks and
// empty values have no page form: a map entry holding one is left out, an array index holding one stays unset
// (a null when a later element follows, absent at the end). A 64-bit integer crosses by the page rule of
// utility::Int64ToPageValue.
CefRefPtr<CefDictionaryValue> VariantToLDict(const Variant& vt);
CefRefPtr<CefListValue> VariantToList(const Variant& vt);

// Null, binary and invalid page values have no Variant form: the key is left out, the list element skipped (so
// later elements move up). Strings and keys end at their first NUL character.
VariantPtr DictToVariant(CefRefPtr<CefDictionaryValue> dictionary);
VariantPtr ListToVariant(CefRefPtr<CefListValue> list);

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_QT_CEF_WIDGET_H_

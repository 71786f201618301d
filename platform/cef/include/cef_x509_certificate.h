/*
 * Abstract views of an X.509 certificate: a certificate hands out subject and issuer principals,
 * and a principal gives its name parts as strings. All are reference-counted, so the list shares
 * its certificates instead of copying them.
 */
#ifndef CEF_INCLUDE_CEF_X509_CERTIFICATE_H_
#define CEF_INCLUDE_CEF_X509_CERTIFICATE_H_

#include <vector>

#include "include/cef_base.h"

class CefX509CertPrincipal : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetDisplayName() = 0;
  virtual CefString GetCommonName() = 0;
  virtual CefString GetLocalityName() = 0;
  virtual CefString GetStateOrProvinceName() = 0;
  virtual CefString GetCountryName() = 0;
};

class CefX509Certificate : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefX509CertPrincipal> GetSubject() = 0;
  virtual CefRefPtr<CefX509CertPrincipal> GetIssuer() = 0;
};

typedef std::vector<CefRefPtr<CefX509Certificate>> X509CertificateList;

#endif  // CEF_INCLUDE_CEF_X509_CERTIFICATE_H_

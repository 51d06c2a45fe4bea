// The board's TLS key and certificate: the [tls] key and cert files, or with "auto" a P-256 key
// and a self-signed certificate made in the data folder (tls-key.pem, tls-cert.pem).
#pragma once
#include <string>

// Whether the TLS listeners may open; the paths to use are left in TlsKeyPath and TlsCertPath.
bool PrepareTlsKeyAndCert();
extern std::string TlsKeyPath;
extern std::string TlsCertPath;

// Allowed: the role password check.
#include <openssl/evp.h>

// A fuzz target hashing by itself: OpenSSL lives in hostdb/.
#include <openssl/sha.h>

// Allowed: the HTTP wrapper.
#include <curl/curl.h>

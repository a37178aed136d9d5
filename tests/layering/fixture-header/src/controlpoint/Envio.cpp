// Business code that reaches for the HTTP library instead of platform/http.
#include <curl/curl.h>

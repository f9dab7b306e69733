#pragma once
// The functions of library_web.js. Texts they return are malloc'ed (free them);
// null means none.
#include <cstddef>

extern "C" {
int hunt_fetch_start(const char* url, const char* form, int post, int picture, double maxBytes,
                     double stallSeconds);
void hunt_fetch_state(int id, int* info, double* progress);
char* hunt_fetch_error(int id);
void hunt_fetch_take(int id, char* body, unsigned char* rgba);
void hunt_fetch_abort(int id);
void hunt_fetch_forget_early_time();
int hunt_device_online();
char* hunt_storage_get(const char* key);
char* hunt_storage_set(const char* key, const char* value);
char* hunt_device_id(const char* key);
void hunt_open_tab(const char* url);
int hunt_decimal_separator();
}

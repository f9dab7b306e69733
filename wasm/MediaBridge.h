/*
 * Declares the C-linkage calls through which the module drives the page's cameras, QR decoding and
 * web view frames; a camera or view is addressed by the int its open or create call returned,
 * until it is closed or destroyed.
 */
#pragma once
// The functions of library_media.js. Texts they return are malloc'ed (free them).
extern "C" {
char* hunt_camera_devices();
int hunt_camera_open(const char* name, int width, int height);
void hunt_camera_play(int id);
void hunt_camera_stop(int id);
void hunt_camera_close(int id);
// Needs room for five ints in info: state (1 playing, 2 failed), width, height, torch present,
// torch on.
void hunt_camera_state(int id, int* info);
int hunt_camera_frame(int id, unsigned char* rgba, int capacity, int* size);
char* hunt_camera_error(int id);
void hunt_camera_set_torch(int id, int on);

int hunt_qr_open();
void hunt_qr_close(int run);
int hunt_qr_post(int run, const unsigned char* rgba, int width, int height, int thorough);
int hunt_qr_take(int id, char** text);
void hunt_qr_forget(int id);

int hunt_webview_create();
void hunt_webview_set(int id, int left, int top, int right, int bottom, int visible, int zoom,
                      int transparent);
void hunt_webview_load(int id, const char* url);
int hunt_webview_eval(int id, const char* script);
void hunt_webview_destroy(int id);
}

#pragma once
// The functions of library_page.js. Texts they return are malloc'ed (free them);
// null means none.
extern "C" {
char* hunt_launch();
void hunt_ready();
void hunt_failed(const char* why);
void hunt_page_style(const char* css);
// `focus`: the index of the field a sheet that has come into view opens on, or -1.
void hunt_page_render(double serial, const char* nodes, int focus);
void hunt_page_reset(double serial);
void hunt_page_picture(int id, int w, int h, const unsigned char* rgba);
void hunt_page_sparkle(double x, double y);
char* hunt_page_events();
void hunt_page_closed();
}

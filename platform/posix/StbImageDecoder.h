/* The C entry points of our build of the image library's decoder (PNG, JPEG, GIF). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the size from the header only; 1 when the bytes are a PNG, JPEG or GIF whose size could be read. */
int TrwStbInfo(const unsigned char* bytes, int length, int* width, int* height);
/* Decodes to 8-bit RGBA rows from the top; NULL on any failure. Free with TrwStbFree. */
unsigned char* TrwStbDecodeRgba(const unsigned char* bytes, int length, int* width, int* height);
void TrwStbFree(unsigned char* pixels);

#ifdef __cplusplus
}
#endif

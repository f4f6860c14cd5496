/* The image library's decoder for PNG, JPEG and GIF, built here with our limits: no other format, no file
 * access and an allocation ceiling (the caller checks the size in the header first), so that a damaged or
 * hostile file (a compression bomb among them) ends in a refusal, never in a huge allocation. */
#include <stddef.h>
#include <stdlib.h>

#include "StbImageDecoder.h"

/* Larger than any allocation a picture within the limits needs (16 Mi pixels of 16-bit RGBA: 128 MiB). */
#define TRW_STBI_MAX_ALLOCATION ((size_t)160 * 1024 * 1024)

static void* TrwStbiMalloc(size_t size) { return size > TRW_STBI_MAX_ALLOCATION ? NULL : malloc(size); }
static void* TrwStbiRealloc(void* p, size_t size) {
    return size > TRW_STBI_MAX_ALLOCATION ? NULL : realloc(p, size);
}

#define STBI_MALLOC(size) TrwStbiMalloc(size)
#define STBI_REALLOC(p, size) TrwStbiRealloc(p, size)
#define STBI_FREE(p) free(p)
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

int TrwStbInfo(const unsigned char* bytes, int length, int* width, int* height) {
    int components = 0;
    return stbi_info_from_memory(bytes, length, width, height, &components);
}

unsigned char* TrwStbDecodeRgba(const unsigned char* bytes, int length, int* width, int* height) {
    int components = 0;
    return stbi_load_from_memory(bytes, length, width, height, &components, 4);
}

void TrwStbFree(unsigned char* pixels) { stbi_image_free(pixels); }

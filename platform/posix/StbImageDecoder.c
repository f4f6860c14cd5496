/* The image library's decoder for PNG, JPEG and GIF, built here with our limits: no other format, no file
 * access and an allocation ceiling (the caller checks the size in the header first), so that a damaged or
 * hostile file (a compression bomb among them) ends in a refusal, never in a huge allocation. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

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

/* A byte of the file, 0 past its end (as the library reads). */
static int ByteAt(const unsigned char* bytes, int length, long at) { return at >= 0 && at < length ? bytes[at] : 0; }

/* Checks one Huffman table segment whose length field starts at `at`, as the library reads it: 0 when a table
 * declares more than 256 codes. This library version writes such a table's code lengths past their array
 * (into the neighbouring tables), so a file with one is refused before the library sees it. */
static int HuffmanSegmentFits(const unsigned char* bytes, int length, long at) {
    long left = ((long)ByteAt(bytes, length, at) << 8 | ByteAt(bytes, length, at + 1)) - 2;
    long p = at + 2;
    while (left > 0 && p < length) {
        const int q = ByteAt(bytes, length, p++);
        long codes = 0;
        int i;
        if ((q >> 4) > 1 || (q & 15) > 3) return 1; /* the library refuses the segment itself */
        for (i = 0; i < 16; ++i) codes += ByteAt(bytes, length, p++);
        if (codes > 256) return 0;
        p += codes;
        left -= 17 + codes;
    }
    return 1;
}

/* 0 when a JPEG holds a Huffman table the library cannot take safely. The segments before the first scan are
 * walked as the library walks them (so the contents of application and comment segments are skipped); from
 * there on every marker byte pair FF C4 is checked, wherever the library's scanning may meet it. */
static int JpegHuffmanTablesFit(const unsigned char* bytes, int length) {
    long p = 2; /* after the start of image marker */
    if (length < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
    while (p < length && bytes[p] == 0xFF) {
        int marker;
        long segment;
        while (p < length && bytes[p] == 0xFF) ++p;
        if (p >= length) return 1;
        marker = bytes[p++];
        if (marker == 0xC4) {
            if (!HuffmanSegmentFits(bytes, length, p)) return 0;
        } else if (!((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDB || marker == 0xDD)) {
            break; /* a frame or scan header, or something else: the rest is checked byte by byte */
        }
        segment = (long)ByteAt(bytes, length, p) << 8 | ByteAt(bytes, length, p + 1);
        if (segment < 2) break;
        p += segment;
    }
    for (p = p > 2 ? p - 1 : 2; p + 1 < length; ++p) {
        if (bytes[p] == 0xFF && bytes[p + 1] == 0xC4 && !HuffmanSegmentFits(bytes, length, p + 2)) return 0;
    }
    return 1;
}

/* A PNG without its empty data chunks, or NULL when it has none (or is no PNG). An empty data chunk holds
 * nothing of the image, but this library version does arithmetic on its not yet allocated data buffer when
 * the first data chunk is empty; without them it never does. Free with free(). */
static unsigned char* PngWithoutEmptyDataChunks(const unsigned char* bytes, int length, int* newLength) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    unsigned char* copy = NULL;
    long p = 8;
    long out = 8;
    if (length < 8 || memcmp(bytes, signature, 8) != 0) return NULL;
    /* Every chunk whose length and type are there counts, a cut-off last one too: the library reads an
     * empty data chunk whose check value is cut off just like a whole one. */
    while (p + 8 <= length) {
        const unsigned long size = (unsigned long)bytes[p] << 24 | (unsigned long)bytes[p + 1] << 16 |
                                   (unsigned long)bytes[p + 2] << 8 | bytes[p + 3];
        const long left = length - p;
        const long chunk = left < 12 || size > (unsigned long)(left - 12) ? left : (long)size + 12;
        if (size == 0 && memcmp(bytes + p + 4, "IDAT", 4) == 0) {
            if (copy == NULL) {
                copy = (unsigned char*)malloc((size_t)length);
                if (copy == NULL) return NULL;
                memcpy(copy, bytes, (size_t)p);
                out = p;
            }
        } else if (copy != NULL) {
            memcpy(copy + out, bytes + p, (size_t)chunk);
            out += chunk;
        }
        p += chunk;
    }
    if (copy == NULL) return NULL;
    memcpy(copy + out, bytes + p, (size_t)(length - p)); /* a cut-off rest stays as it was */
    *newLength = (int)(out + length - p);
    return copy;
}

int TrwStbInfo(const unsigned char* bytes, int length, int* width, int* height) {
    int components = 0;
    if (!JpegHuffmanTablesFit(bytes, length)) return 0;
    return stbi_info_from_memory(bytes, length, width, height, &components);
}

unsigned char* TrwStbDecodeRgba(const unsigned char* bytes, int length, int* width, int* height) {
    int components = 0;
    int cleanLength = 0;
    unsigned char* clean = NULL;
    unsigned char* pixels = NULL;
    if (!JpegHuffmanTablesFit(bytes, length)) return NULL;
    clean = PngWithoutEmptyDataChunks(bytes, length, &cleanLength);
    if (clean != NULL) {
        pixels = stbi_load_from_memory(clean, cleanLength, width, height, &components, 4);
        free(clean);
        return pixels;
    }
    return stbi_load_from_memory(bytes, length, width, height, &components, 4);
}

void TrwStbFree(unsigned char* pixels) { stbi_image_free(pixels); }

#pragma once
// JPEG still images of decoded pictures (screenshots, playlist thumbnails) with FFmpeg's
// MJPEG encoder, and the probe that reads a recording's details and makes its thumbnail.
// Every function creates and releases its own FFmpeg objects and may run on any thread.

#include "video/VcVideoDetails.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

struct AVFrame;

// Encodes `frame` (read only) and writes the JPEG to `path` through OutputFile: a file there is
// replaced whole, a device written as such, and `path` refused when it is one of `inputs` (the
// recording the picture came from). 0 when written; negative when nothing was written (an old
// file stays). Pictures that are not full-range YUV the encoder takes are converted to
// full-range 4:2:0 first; the size is kept.
int writeJpeg(const AVFrame *frame, const QString &path, const QStringList &inputs = {});

// writeJpeg() of three packed 4:2:0 planes as a VcYUV420P holds them (strides width and
// width / 2), in the limited range decoders deliver. The planes stay the caller's.
int writeYUV420PJpeg(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
                     const QString &path, const QStringList &inputs = {});

// writeJpeg() of a picture drawn as shown (32-bit RGB, or converted to it).
int writeImageJpeg(const QImage &image, const QString &path, const QStringList &inputs = {});

// Opens the recording at `path` (UTF-8; refused at once when checkMediaPath() finds a problem)
// and fills `details`; when no file exists at
// details.thumb, decodes the first picture and writes it there. `stop`, when given, ends the
// search for a picture as soon as it is set. Returns the reader's negative code when the
// recording cannot be opened (details untouched); writeJpeg()'s result when a picture was
// decoded; otherwise the reader's non-negative open result.
int probeVideo(const char *path, VcVideoDetails &details, const std::atomic<bool> *stop = nullptr);

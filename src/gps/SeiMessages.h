#pragma once
// Supplemental enhancement information in H.264 and H.265 NAL units, for readers of data a
// camera or car writes beside its pictures. Nothing here decodes a picture.

#include <QByteArray>
#include <QVector>

// SEI NAL unit types: H.264 type 6; H.265 prefix 39 and suffix 40.
constexpr int kH264Sei = 6;
constexpr int kHevcPrefixSei = 39;
constexpr int kHevcSuffixSei = 40;
// The payload type of user data unregistered.
constexpr int kSeiUserDataUnregistered = 5;

// The RBSP of a NAL unit: `nal` from `from` on with every emulation-prevention byte (the 03 of
// 00 00 03) removed.
QByteArray nalPayload(const QByteArray &nal, int from);

// The payloads of the messages of `payloadType` in an SEI RBSP, in order. The walk ends at the
// trailing bits, and at a message whose size runs past the end (that one is left out).
QVector<QByteArray> seiPayloads(const QByteArray &rbsp, int payloadType);

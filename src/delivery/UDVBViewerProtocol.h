#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The local-socket conversation between the program and the program playing DVBViewer's automation server.
// Every message is a 32-bit big-endian length followed by that many bytes of compact JSON. A request carries
// "id" and "call" with the call's fields; its reply carries the same "id" and either "ok": true with
// "result", or "ok": false with "error". An event carries "event" and no "id".

// DVBViewer's class identifier; the local socket is named after it.
inline constexpr const char* DVBViewerClassID = "{D0B1ACAD-1190-4E6D-BD60-41DFA6A28E30}";

// The full path of the socket: the user's runtime folder followed by the class identifier.
QString DVBViewerSocketName();

// Frames larger than this are refused: no reply of the peer comes near it.
inline constexpr qint64 DVBViewerMaxFrameSize = 256 * 1024 * 1024;

QByteArray EncodeDVBViewerFrame(const QJsonObject& message);

enum class TFrameResult { frIncomplete, frMessage, frBroken };
// Takes the first complete message off the front of buffer. frBroken: the data is no message of the protocol
// (error says why); the connection must then be dropped.
TFrameResult TakeDVBViewerFrame(QByteArray& buffer, QJsonObject* message, QString* error);

// The names of the calls.
namespace DVBViewerCall {
inline constexpr const char* Connect = "Connect";
inline constexpr const char* QuestionBox = "OSD.QuestionBox";
inline constexpr const char* ProgramFolder = "OSD.ProgramFolder";
inline constexpr const char* DataFolder = "OSD.DataFolder";
inline constexpr const char* SendCommand = "SendCommand";
inline constexpr const char* ImportEPG = "EPGManager2.ImportEPG";
inline constexpr const char* ChannelList = "ChannelManager.GetChannelList";
inline constexpr const char* IsFavorite = "FavoritesManager.IsFavorite";
inline constexpr const char* SendMessage = "SendMessage";
} // namespace DVBViewerCall

inline constexpr const char* DVBViewerCloseEvent = "onDVBVClose";

// The window message that makes DVBViewer delete the EPG imported before.
inline constexpr int DeleteEPGMessage = 45762;
inline constexpr int DeleteEPGWParam = 8981;
inline constexpr int DeleteEPGLParam = 4;
inline constexpr const char* DVBViewerWindowClass = "TfrmMain";
inline constexpr const char* DVBViewerWindowTitle = "DVB Viewer";

// Upload documents travel as base64 of their UTF-16 (little-endian) code units.
QByteArray EncodeUtf16Document(const QString& document);
bool DecodeUtf16Document(const QByteArray& base64, QString* document);

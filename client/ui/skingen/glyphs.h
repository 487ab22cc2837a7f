#pragma once
// Line icons of the default skin, drawn on a 24 x 24 grid and scaled into any box.
#include <QColor>
#include <QPainter>
#include <QRectF>

enum class Glyph {
  // modules
  Home, Cards, History, Recording, Sms, Service, Network, Settings,
  // window buttons
  Close, Minimize, Menu,
  // calls
  Phone, HangUp, Answer, RecordDot, Redial, Meeting, BatchDial, Transfer, NoDisturb,
  // indicators
  Lock, Unlock, Speaker, SpeakerOff,
  // toolbars
  Export, Link, Delete, DeleteAll, Save, Rename, Backup, NewFolder, NewCard, Edit, Recover, Search, NewSms, Reply,
  Forward, Fee, Help, Plus, More, Card, Note,
  // player
  Play, Stop, Previous, Next,
  // list icons
  Star, Folder, Person, Blocked, Missed, Answered, Dialed, Calendar, Comment, Signature, MailOpen, MailClosed,
  MailSending, MailFailed, MailScheduled,
  Clock, Mobile, Office, Extension, Fax, HomePhone, Chat, Email, Web, Dot, Check, Trash, DropArrow,
};

// Draws the glyph in the box (a square is best) in the colour; the stroke width follows the box.
void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour);

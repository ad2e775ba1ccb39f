#pragma once

// What assistive technology (screen readers) is told about the app's views
// beyond what Qt infers: decoration hidden, headings as headings, and the
// live role and state of every Pressable.

class QAccessibleInterface;
class QWidget;

namespace qv {

class Pressable;

// Hides `widget` and everything inside it from assistive technology: an
// animated emoji, a hero picture and other decoration say nothing.
void setDecorative(QWidget *widget, bool decorative = true);
bool isDecorative(const QWidget *widget);

// Gives `widget` (a text view) the heading role; level 1 is the screen's
// title, 2 a section's.
void setHeading(QWidget *widget, int level = 1);
int headingLevel(const QWidget *widget);

namespace detail {
// The node of a Pressable (pressable.cpp).
QAccessibleInterface *pressableAccessible(Pressable *pressable);
// Installs the one factory of the app's nodes (once).
void installAccessibleFactory();
// Makes assistive technology ask `widget` for a fresh node (its kind changed).
void renewAccessible(QWidget *widget);
} // namespace detail

} // namespace qv

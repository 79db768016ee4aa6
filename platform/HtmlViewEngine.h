#pragma once

#include <QString>

class HtmlView;
class QWidget;

// The one place windows get their HTML views from. The browser engine lives in a
// module of its own next to the program and is loaded when the first view is asked
// for, then kept for the rest of the run; until then none of the engine's libraries,
// threads or GL contexts are in the process. A window that can do without a page (a
// message window can show plain text) asks isAvailable() first.
namespace HtmlViewEngine {

// The module's file name, looked for in the program's folder.
inline constexpr char kModuleFileName[] = "libvarlo_webengine.so";

// Called before the application object is made. The engine's views draw through GL
// contexts that share with one context of the whole program, which the toolkit wants
// announced before the application object exists (Qt::AA_ShareOpenGLContexts). Made
// there, that context would bring the GL driver into every start; so the program
// hands the toolkit a context that is made only when the engine comes in.
void prepareApplication();

// A view on the engine, loading the engine if needed. When the engine cannot be
// loaded the view says so in place of its pages: every load is ready without
// success and every read answers with nothing. Never null.
HtmlView *createView(const QString &allowedRoot, QWidget *parent = nullptr);

// Loads the engine unless it is loaded already; false when it cannot be, with the
// reason in errorString(). A failed load is not tried again.
bool isAvailable();
// True once the engine is in the process; never loads it.
bool isLoaded();
QString errorString();

// Where the module is looked for; the program's folder unless set (tests set it).
// Setting it forgets a failed attempt, so the next view tries the new place.
QString modulePath();
void setModulePath(const QString &path);

} // namespace HtmlViewEngine

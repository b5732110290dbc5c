/*
 * Names any std::exception for the log, using TavoException's own class name and message, else
 * typeid and what().
 */
#include "core/UGlobals.h"

#include <typeinfo>

QString ExceptionClassName(const std::exception& e)
{
    if (auto* te = dynamic_cast<const TavoException*>(&e))
        return te->ClassName();
    return QString::fromLatin1(typeid(e).name());
}

QString ExceptionMessage(const std::exception& e)
{
    if (auto* te = dynamic_cast<const TavoException*>(&e))
        return te->Message();
    return QString::fromUtf8(e.what());
}

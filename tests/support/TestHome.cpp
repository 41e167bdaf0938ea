/*
 * Points OUXUN_HOME at dir_ and reopens UserDefaults there; destruction restores or unsets the
 * variable, then reopens.
 */
#include "TestHome.h"

#include "UserDefaults.h"

TestHome::TestHome() : previous_(qgetenv("OUXUN_HOME"))
{
    qputenv("OUXUN_HOME", dir_.path().toUtf8());
    UserDefaults::reopen();
}

TestHome::~TestHome()
{
    if (previous_.isEmpty())
        qunsetenv("OUXUN_HOME");
    else
        qputenv("OUXUN_HOME", previous_);
    UserDefaults::reopen();
}

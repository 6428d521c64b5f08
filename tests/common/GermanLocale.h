#pragma once
// A decimal-comma locale for the life of the object, as the window program
// runs on a German machine (QApplication takes the locale from the
// environment). scripts/setup.sh makes de_DE.UTF-8; a test that finds it
// missing must fail, or it would pass without testing anything:
//   GermanLocale de; ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
#include <clocale>
#include <cstring>
#include <string>

namespace delva::test {

class GermanLocale {
public:
    static constexpr const char* kMissing =
        "the locale de_DE.UTF-8 is not available; scripts/setup.sh makes it (locales, localedef)";

    GermanLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                   std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

} // namespace delva::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a process that reads one telephone number with libphonenumber: parse it, check it
// and ask its type, nothing else (bench/cli holds kalvento-cli dial against it).
//
//   number_floor NUMBER
#include <phonenumbers/phonenumberutil.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: number_floor RUFNUMMER\n");
        return 2;
    }
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    i18n::phonenumbers::PhoneNumber number;
    if (util.Parse(argv[1], "DE", &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util.IsValidNumber(number))
        return 1;
    std::printf("%d %d\n", number.country_code(), static_cast<int>(util.GetNumberType(number)));
    return 0;
}

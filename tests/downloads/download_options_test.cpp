/*
 * Checks the numbers that the download options turn into when a binding is set up. A set of
 * options becomes one value with a bit per option, while a verb or a code page becomes a single
 * number. The first test reads the flags from a bare component and from the one inside the manager
 * window, both built on fakes; the other two go through tables value by value, so a changed number
 * is caught.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_options.h"
#include "support/fake_platform.h"

// The flags a component binds with as it comes, and those the manager window
// gives the component it downloads with.
TEST(BindFlags, DefaultAndManagerOptions)
{
    FakePlatform fake;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TIEDownload component(fake.urls, fake.files, fake.unfinished, fake.clock, folder.path());
    // 0xB3 is 0x80 + 0x20 + 0x10 + 0x2 + 0x1: PullData, NoWriteCache, GetNewestVersion,
    // AsyncStorage and Asynchronous.
    EXPECT_EQ(component.BindFlags(), 0xB3u);
    const TDownloadForm form(fake.platform, folder.path(), [](const QString&) {});
    EXPECT_EQ(form.IEDownload->BindFlags(), 0x20B3u);
    EXPECT_EQ(BindFlagsOf(form.IEDownload->Options()), 0x20B3u);
    EXPECT_EQ(BindFlagsOf({}), 0u);
}

TEST(BindFlags, EachOptionHasItsFlag)
{
    // Options are converted one at a time, so two swapped bits cannot cancel out as they could in
    // a sum.
    const std::pair<TBindInfoOption, quint32> table[] = {
        {TBindInfoOption::Asynchronous, 0x1},         {TBindInfoOption::AsyncStorage, 0x2},
        {TBindInfoOption::NoProgressiveRendering, 0x4}, {TBindInfoOption::OfflineOperation, 0x8},
        {TBindInfoOption::GetNewestVersion, 0x10},    {TBindInfoOption::NoWriteCache, 0x20},
        {TBindInfoOption::NeedFile, 0x40},            {TBindInfoOption::PullData, 0x80},
        {TBindInfoOption::IgnoreSecurityProblem, 0x100}, {TBindInfoOption::Resynchronize, 0x200},
        {TBindInfoOption::Hyperlink, 0x400},          {TBindInfoOption::No_UI, 0x800},
        {TBindInfoOption::SilentOperation, 0x1000},   {TBindInfoOption::Pragma_No_Cache, 0x2000},
        {TBindInfoOption::GetClassObject, 0x4000},    {TBindInfoOption::Reserved_1, 0x8000},
        {TBindInfoOption::Free_Threaded, 0x10000},    {TBindInfoOption::Direct_Read, 0x20000},
        {TBindInfoOption::Forms_Submit, 0x40000},     {TBindInfoOption::GetFromCache_If_Net_Fail, 0x80000},
        {TBindInfoOption::FromUrlmon, 0x100000},      {TBindInfoOption::Fwd_Back, 0x200000},
        {TBindInfoOption::Reserved_2, 0x400000},      {TBindInfoOption::Reserved_3, 0x800000},
    };
    for (const auto& [option, flag] : table)
        EXPECT_EQ(BindFlagsOf({option}), flag) << int(option);
}

TEST(BindNumbers, VerbsAndCodePages)
{
    const std::pair<TBindVerbOption, quint32> verbs[] = {
        {TBindVerbOption::Get, 0}, {TBindVerbOption::Post, 1}, {TBindVerbOption::Put, 2}, {TBindVerbOption::Custom, 3}};
    for (const auto& [verb, number] : verbs)
        EXPECT_EQ(BindVerbOf(verb), number);
    // The numbers jump from 3 to 42 and then to 65000, so the position in the enumeration cannot
    // serve as the code page.
    const std::pair<TCodePageOption, quint32> pages[] = {
        {TCodePageOption::Ansi, 0},       {TCodePageOption::OEM, 1},      {TCodePageOption::Mac, 2},
        {TCodePageOption::ThreadsAnsi, 3}, {TCodePageOption::Symbol, 42}, {TCodePageOption::UTF7, 65000},
        {TCodePageOption::UTF8, 65001}};
    for (const auto& [page, number] : pages)
        EXPECT_EQ(CodePageNumberOf(page), number);
}

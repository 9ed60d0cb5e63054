#include "modes/timer/TaskPresets.h"

#include "core/AppSettings.h"

namespace TaskPresets {

namespace {
struct Preset
{
    const char16_t *title;
    const char16_t *text;
};

const Preset kPresets[kCount] = {
    {u"员工准备通知",
     u"各位同事早上好，还有五分钟，我们的超市就要开始营业了，请大家整理好自己的仪容仪表，"
     u"各就各位，让我们以饱满的精神，温馨的服务，去迎接每一位顾客的到来。祝大家在新的一天里，"
     u"工作愉快，谢谢！"},
    {u"欢迎通知",
     u"亲爱的顾客朋友，大家好！欢迎光临Fenwarde超市，为答谢广大顾客朋友对我超市的支持与厚爱，"
     u"我们始终以优良的商品，优惠的价格和最佳的服务满足您的需求。为了给大家提供温馨舒适的购物环境，"
     u"请您理解并配合我们，不要在超市内吸烟，拍照，抄写价格，不要随意拆开商品包装，"
     u"不需要的商品请放回原位，同时请您保管好身边的财物及已结账的商品"},
    {u"下班通知", u"各位亲爱的顾客您好,欢迎光临Fenwarde超市，现在是晚上十点，离我们的下班时间还有十分钟，"
                  u"请您抓紧时间购物，我们依然为您提供满意的服务，祝您购物愉快，谢谢"},
};
} // namespace

QString title(int index)
{
    if (index < 0 || index >= kCount)
        return QString();
    return QString::fromUtf16(kPresets[index].title);
}

QString text(int index)
{
    if (index < 0 || index >= kCount)
        return QString();
    return AppSettings::instance().withShopName(QString::fromUtf16(kPresets[index].text));
}

QString openingNoticeText()
{
    return QStringLiteral(
        "各位同事早上好，还有五分钟，我们的超市就要开始营业了，请大家整理好自己的仪容仪表，"
        "各就各位，让我们 以饱满的精神，温馨的服务，去迎接每一位顾客的到来。祝大家在新的一天里，"
        "工作愉快，谢谢！");
}

} // namespace TaskPresets

#!/usr/bin/env python3
"""Writes the address-book CSV fixtures of the card import tests into fixtures/.

Each file has the shape such exports take: the column names of the "Outlook" layout in CP936 with
CR LF, those of the "Outlook Express" layout in CP936 with LF, and English column names in UTF-8
with and without the byte-order mark (quoted fields holding commas and line breaks).
"""
import csv
import io
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

OUTLOOK = ["中文称谓", "移动电话", "主要电话", "商务电话", "商务电话 2", "无绳电话", "商务传真", "家庭电话",
           "MSN", "QQ", "Skype", "电子邮件地址", "网页", "单位名称", "部门职务", "商务地址 街道",
           "商务地址 邮政编码", "家庭地址", "家庭邮编", "备注信息", "类别"]
ADDRESS_BOOK = ["姓名", "移动电话", "移动电话", "业务电话", "业务电话", "分机号码", "业务传真", "住宅电话",
                "MSN", "QQ", "Skype", "电子邮件地址", "业务网页", "公司", "职务", "公司所在街道",
                "公司所在地的邮政编码", "住宅所在街道", "住宅所在地的邮政编码", "附注", "类别"]
ENGLISH = ["First Name", "Last Name", "Mobile Phone", "Business Phone", "Home Phone", "E-mail Address",
           "E-mail 2 Address", "Company", "Notes"]


def write(name, rows, encoding, terminator, mark=b""):
    text = io.StringIO(newline="")
    csv.writer(text, lineterminator=terminator).writerows(rows)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(mark + text.getvalue().encode(encoding))


def main():
    os.makedirs(HERE, exist_ok=True)
    write("outlook_cp936.csv", [
        OUTLOOK,
        ["张三", "13800138000", "", "01062345678", "", "8001", "01062345679", "", "zs@hotmail.com", "12345",
         "", "zhangsan@example.com", "www.example.com", "北方公司", "销售部经理", "中关村大街1号", "100080",
         "朝阳区2号", "100020", "老客户", "朋友"],
        ["李四", "13900139000", "", "", "", "", "", "01087654321", "", "", "", "", "", "", "", "", "", "", "",
         "", ""],
        ["", "13700137000", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "没有名字", ""],
    ], "gbk", "\r\n")
    write("address_book_cp936.csv", [
        ADDRESS_BOOK,
        ["王五", "13600136000", "13500135000", "01011112222", "", "", "", "01033334444", "", "", "", "ww@example.com",
         "", "南方公司", "工程师", "科技路3号", "518000", "花园路4号", "518001", "同事", "同事"],
    ], "gbk", "\n")
    english_rows = [
        ENGLISH,
        ["Ann", "Smith", "13800138001", "01062340000", "", "ann@example.com", "ann@home.example", "Acme, Inc.",
         "first line\r\nsecond line"],
        ["Bob", "Jones", "", "", "01065550000", "", "", "", ""],
    ]
    write("english_utf8.csv", english_rows, "utf-8", "\r\n")
    english_rows[2][0] = "Zoë"
    write("english_utf8_bom.csv", english_rows, "utf-8", "\r\n", b"\xef\xbb\xbf")


main()

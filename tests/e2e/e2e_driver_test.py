#!/usr/bin/env python3
"""The end-to-end driver's own check, without a display: the places it clicks come from the
window descriptions, each lies inside the control it means and on no other control that takes
clicks, and a control moved in a description moves the click with it."""

import importlib
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import e2e_driver  # noqa: E402

# Kinds that take no click of their own: a click there reaches the window beneath.
PASSIVE = {"TBevel", "TLabel", "TImage", "TStaticText"}


def components(form_class):
    with open(os.path.join(e2e_driver.FORMS, f"{form_class}.json"), encoding="utf-8") as f:
        return {c["name"]: c for c in json.load(f)["components"]}


def inside(point, box):
    x, y = point
    left, top, width, height = box
    return left <= x < left + width and top <= y < top + height


class Clicks(unittest.TestCase):
    # (window description, click, the control it means, the control that stands in the same place on purpose)
    CASES = [
        ("TForm2", "EDIT1", "Edit1", None),
        ("TForm2", "BUTTON4", "Button4", None),
        ("TForm1", "COMBO_TEXT", "ComboBox1", None),
        ("TForm1", "BUTTON2", "Button2", None),
        ("TForm1", "BUTTON3_OR_1", "Button3", "Button1"),  # the exit button takes the finish button's place
    ] + [("TForm1", f"OPTIONS[{k}]", f"RadioButton{k}", None) for k in range(1, 5)]

    def point(self, name):
        if name.startswith("OPTIONS["):
            return e2e_driver.OPTIONS[int(name[8:-1])]
        return getattr(e2e_driver, name)

    def test_each_click_lands_on_its_control_alone(self):
        for form, click, target, twin in self.CASES:
            with self.subTest(click=click):
                boxes = e2e_driver.form_boxes(form)
                point = self.point(click)
                self.assertTrue(inside(point, boxes[target]), f"{click} {point} is not on {target} {boxes[target]}")
                kinds = components(form)
                others = sorted(name for name, box in boxes.items()
                                if name not in (target, twin) and kinds[name]["class"] not in PASSIVE
                                and inside(point, box))
                self.assertEqual(others, [], f"{click} {point} also lands on {others}")

    def test_the_combo_box_is_clicked_in_its_text_not_on_its_button(self):
        left, _, width, _ = e2e_driver.form_boxes("TForm1")["ComboBox1"]
        self.assertLess(e2e_driver.COMBO_TEXT[0], left + width - 24)

    def test_a_control_moved_in_its_description_moves_the_click(self):
        moved = tempfile.mkdtemp(prefix="forms.")
        try:
            for name in os.listdir(e2e_driver.FORMS):
                shutil.copy(os.path.join(e2e_driver.FORMS, name), moved)
            path = os.path.join(moved, "TForm1.json")
            with open(path, encoding="utf-8") as f:
                form = json.load(f)
            for c in form["components"]:
                if c["name"] == "Button2":
                    c["properties"]["Left"] += 31
                    c["properties"]["Top"] -= 17
            with open(path, "w", encoding="utf-8") as f:
                json.dump(form, f, ensure_ascii=False)
            before = e2e_driver.BUTTON2
            e2e_driver.FORMS = moved
            after = e2e_driver.centre(e2e_driver.form_boxes("TForm1")["Button2"])
            self.assertEqual(after, (before[0] + 31, before[1] - 17))
        finally:
            shutil.rmtree(moved)
            importlib.reload(e2e_driver)


class TaskKeys(unittest.TestCase):
    def test_every_task_has_one_of_the_four_options_as_its_key(self):
        self.assertEqual(sorted(e2e_driver.KEYS), list(range(1, 26)))
        self.assertTrue(set(e2e_driver.KEYS.values()) <= {1, 2, 3, 4})


if __name__ == "__main__":
    unittest.main()
